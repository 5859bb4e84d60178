/*
 * Decodes one sequence in a single pass: the lead byte sets the length and the top bits, each
 * continuation byte adds six more, and the finished code point is then checked. Every rejection
 * returns Length 0.
 */
#include "platform/system/Utf8.h"

namespace sys {

TUtf8Sequence Utf8SequenceAt(std::string_view text) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {1, lead};
    }
    std::size_t length = 0;
    char32_t code = 0;
    // 0xC0 and 0xC1 could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return {};
    }
    // Checked before the loop so that byte(i) stays inside text; a sequence cut short is invalid.
    if (text.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        // E2 82 AC builds up as 0x2, 0x82 and then 0x20AC.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 has the right shape but decodes to 0,
    // which needs one byte.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool invalid = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
    if (overlong || invalid) {
        return {};
    }
    return {length, code};
}

} // namespace sys
