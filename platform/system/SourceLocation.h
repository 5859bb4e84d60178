#pragma once

// The caller's place in the source (file, line, function), taken as a default argument.
// std::source_location where the library has it; otherwise (clang 14 with libstdc++ 12,
// which lacks the builtin the library needs) the same interface on the compilers' builtins.

#include <version>

#if defined(__cpp_lib_source_location)

#include <source_location>

namespace sys {
using TSourceLocation = std::source_location;
} // namespace sys

#else

#include <cstdint>

namespace sys {

class TSourceLocation {
public:
    // The builtins, as default arguments, take the place of the call.
    static constexpr TSourceLocation
    current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
            std::uint_least32_t line = __builtin_LINE(),
            std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        TSourceLocation where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        where.column_ = column;
        return where;
    }

    constexpr TSourceLocation() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};

} // namespace sys

#endif
