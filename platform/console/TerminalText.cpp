/*
 * Escapes text one UTF-8 sequence at a time and hands the reverse to the shared backslash decoder.
 * Every pass of the loop consumes at least one byte, so even wholly invalid input ends.
 */
#include "platform/console/TerminalText.h"

#include "platform/system/BackslashEscapes.h"
#include "platform/system/Utf8.h"

namespace TextTestRunner {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendEscapedByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0xF];
}

// Tests code points, not bytes: U+0085 is a control character, though 0x85 may also be a
// continuation byte of a printable one.
bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

std::string TerminalText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const sys::TUtf8Sequence sequence = sys::Utf8SequenceAt(text);
        // Doubled so that a literal \x41 in a name becomes \\x41 and is not decoded to "A".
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
            // A multi-byte control character is escaped whole: U+0085 becomes \xc2\x85.
            for (std::size_t i = 0; i < length; ++i) {
                AppendEscapedByte(out, static_cast<unsigned char>(text[i]));
            }
            text.remove_prefix(length);
            continue;
        }
        text.remove_prefix(sequence.Length);
    }
    return out;
}

std::string FromTerminalText(std::string_view text) {
    return sys::DecodeBackslashEscapes(text);
}

} // namespace TextTestRunner
