/*
 * Cuts and trims text by bytes, and turns types and exceptions into readable names.
 * DescribeException and PlainClassName both go through Demangle, which falls back to the mangled
 * name, so a failed demangling still yields text. No state is kept between calls.
 */
#include "platform/system/SysUtils.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace sys {

std::string TruncateUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    // text[cut] is the first byte dropped, in range because the text is longer than maxBytes.
    // Cutting "aé" (61 C3 A9) to 2 bytes steps back from A9 to C3 and keeps "a".
    std::size_t cut = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so the cut lands on the start of a sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut));
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? "."
           : slash == 0                    ? "/"
                                           : std::string(path.substr(0, slash));
}

std::string_view TrimBlanks(std::string_view text) {
    auto isBlank = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Demangle(const char* mangledName) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangledName);
}

std::string PlainClassName(const std::type_info& type) {
    return PlainClassName(Demangle(type.name()));
}

std::string PlainClassName(std::string_view full) {
    // The last "::" outside template arguments and parentheses ("(anonymous namespace)").
    std::size_t start = 0;
    // In "a::B<c::D>" the inner colons lie at depth 1, so start stays at 3 and the result is
    // "B<c::D>".
    int depth = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return std::string(full.substr(start));
}

TExceptionInfo DescribeException(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        // The object behind an exception_ptr can only be reached by rethrowing it; typeid on the
        // caught reference then gives the class thrown, not std::exception.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {Demangle(typeid(e).name()), e.what()};
    } catch (...) {
        // Not a std::exception: the runtime still knows its type.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? Demangle(type->name()) : std::string("unknown exception"), {}};
    }
}

} // namespace sys
