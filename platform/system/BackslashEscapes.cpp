/*
 * Decodes in a single pass over the text, and since an escape only shrinks, the input's size is
 * room enough for the result.
 */
#include "platform/system/BackslashEscapes.h"

#include <charconv>

namespace sys {

std::string DecodeBackslashEscapes(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text); // the common case, with nothing to decode
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            unsigned byte = 0;
            const char* digits = text.data() + i + 2;
            // The length test runs first to keep the parse inside the text; the end pointer then
            // proves both digits were hex, so \x41 gives A but \x4g is copied unchanged.
            if (text[i + 1] == 'x' && i + 3 < text.size() &&
                std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2) {
                out += static_cast<char>(byte);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace sys
