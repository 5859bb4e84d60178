#pragma once

// Reading UTF-8 strictly, one sequence at a time, for every output that must tell text
// from raw bytes (the JUnit report, the terminal): overlong forms, surrogates and code
// points past U+10FFFF are not characters.

#include <cstddef>
#include <string_view>

namespace sys {

struct TUtf8Sequence {
    std::size_t Length = 0; // 0: the bytes at the start are no valid sequence
    char32_t Code = 0;
};

// The sequence at the start of `text` (which must not be empty).
TUtf8Sequence Utf8SequenceAt(std::string_view text);

} // namespace sys
