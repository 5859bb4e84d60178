/*
 * Turns text into escaped forms for a terminal, event fields, settings and XML, and reads the
 * backslash forms back. The backslash writers double the backslash itself, so an escape they add
 * cannot be confused with text that already looked like one. TerminalText and EscapeXml go by
 * UTF-8 sequence, as they judge whole characters; the other writers go byte by byte and leave
 * bytes from 0x80 up as they are. DecodeBackslashEscapes is lenient and undoes TerminalText and
 * EscapeSettingsText, while UnescapeEventField is strict and undoes EscapeEventField.
 */
#include "platform/system/TextEscapes.h"

#include "platform/system/Utf8.h"

#include <charconv>

namespace sys {

namespace {

void AppendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char Digits[] = "0123456789abcdef";
    out += "\\x";
    out += Digits[byte >> 4];
    out += Digits[byte & 0xF];
}

// "hh" at the start of `digits` as a byte, either case.
std::optional<unsigned char> HexByte(std::string_view digits) {
    unsigned value = 0;
    // from_chars stops at the first character that is no hex digit, so comparing its end pointer
    // rejects "4g"; two digits reach 0xFF at most and fit the byte.
    if (digits.size() < 2 ||
        std::from_chars(digits.data(), digits.data() + 2, value, 16).ptr != digits.data() + 2) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(value);
}

bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Unlike IsControlByte this takes a decoded character, so it also catches U+0080 to U+009F, which
// UTF-8 spreads over two bytes.
bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

std::string TerminalText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const TUtf8Sequence sequence = Utf8SequenceAt(text);
        if (text.front() == '\\') {
            out += "\\\\";
        } else if (keepLineBreaks && text.front() == '\n') {
            out += '\n';
        } else if (sequence.Length > 0 && !IsControl(sequence.Code)) {
            out += text.substr(0, sequence.Length);
        } else {
            // A control character, or a byte that starts no valid sequence: byte by byte,
            // so that what follows a broken lead byte is read afresh.
            const std::size_t length = sequence.Length > 0 ? sequence.Length : 1;
            // U+009B, the bytes C2 9B, comes out as \xc2\x9b, so decoding gives back the same
            // bytes.
            for (std::size_t i = 0; i < length; ++i) {
                AppendHexEscape(out, static_cast<unsigned char>(text[i]));
            }
            text.remove_prefix(length);
            continue;
        }
        // A backslash and a line feed are sequences of one byte, so this step suits all three
        // branches above.
        text.remove_prefix(sequence.Length);
    }
    return out;
}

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
            if (text[i + 1] == 'x') {
                if (const auto byte = HexByte(text.substr(i + 2))) {
                    out += static_cast<char>(*byte);
                    // With the loop's own step this passes the four characters of an escape such
                    // as \x3d.
                    i += 3;
                    continue;
                }
            }
        }
        // A backslash that starts neither a doubled backslash nor a full \xhh stays as it is, as
        // does one at the very end.
        out += text[i];
    }
    return out;
}

// The result holds no raw tab or line break, so either can separate fields or records.
std::string EscapeEventField(std::string_view text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            field += "\\\\";
            break;
        case '\t':
            field += "\\t";
            break;
        case '\n':
            field += "\\n";
            break;
        case '\r':
            field += "\\r";
            break;
        default:
            if (IsControlByte(static_cast<unsigned char>(c))) {
                AppendHexEscape(field, static_cast<unsigned char>(c));
            } else {
                field += c;
            }
        }
    }
    return field;
}

std::optional<std::string> UnescapeEventField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (IsControlByte(static_cast<unsigned char>(c))) {
            return std::nullopt; // control bytes are always escaped
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // Moves on to the character after the backslash; a field that ends in a lone backslash is
        // rejected.
        if (++i == field.size()) {
            return std::nullopt;
        }
        switch (field[i]) {
        case '\\':
            text += '\\';
            break;
        case 't':
            text += '\t';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 'x': {
            const auto byte = HexByte(field.substr(i + 1));
            if (!byte) {
                return std::nullopt;
            }
            text += static_cast<char>(*byte);
            // i stands on the x, so two steps and the loop's own pass both digits.
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return text;
}

std::string EscapeSettingsText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Spaces count only as the first or last byte, and ';', '#' and '[' only as the first. "
        // a=b" becomes "\x20a\x3db"; of two leading spaces just the outer one is escaped, which
        // keeps the inner one off the edge.
        const bool atEnd = i == 0 || i + 1 == text.size();
        const bool special =
            IsControlByte(c) || c == '=' ||
            (atEnd && (c == ' ' || (i == 0 && (c == ';' || c == '#' || c == '['))));
        if (c == '\\') {
            out += "\\\\";
        } else if (special) {
            AppendHexEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string EscapeXml(std::string_view text) {
    static constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const char c = text.front();
        std::size_t taken = 1;
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        // Line breaks and tabs go out as character references, since an XML parser turns raw ones
        // in an attribute value into spaces.
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        default:
            // XML 1.0 allows no control character below 0x20 except the three handled above, not
            // even as a reference, so the character is replaced rather than escaped.
            if (IsControlByte(static_cast<unsigned char>(c))) {
                escaped += ReplacementCharacter;
            } else if (static_cast<unsigned char>(c) < 0x80) {
                escaped += c;
            } else if (const TUtf8Sequence sequence = Utf8SequenceAt(text);
                       sequence.Length > 0 && sequence.Code != 0xFFFE && sequence.Code != 0xFFFF) {
                // U+FFFE and U+FFFF are no XML characters.
                taken = sequence.Length;
                escaped += text.substr(0, taken);
            } else {
                // taken is still 1 here, so each byte of a broken sequence gets its own
                // replacement and a valid character after it is kept.
                escaped += ReplacementCharacter;
            }
        }
        text.remove_prefix(taken);
    }
    return escaped;
}

} // namespace sys
