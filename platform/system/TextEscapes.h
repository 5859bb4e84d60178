#pragma once

// Text made safe for where it goes, one escaper per destination, beside the reader that
// takes it back where the program reads it: the terminal, a field of the console's event
// stream, a value of the settings file, and XML or HTML. A byte escaped with a backslash is
// \xhh, lower-case hex, in every destination; every reader takes either case.

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The terminal. A test name or message holding an escape sequence, a NUL or broken UTF-8
// must not move the cursor, recolour the screen or garble the rest of a CI log: each byte
// of a control character (C0, DEL, C1) and of invalid UTF-8 is written as \xhh and each
// backslash as \\; other characters stay as they are. With `keepLineBreaks`, '\n' stays
// too (for messages printed over several lines). Reversible, so a name as --list prints it
// is a name --test accepts (DecodeBackslashEscapes).
std::string TerminalText(std::string_view text, bool keepLineBreaks = false);

// Backslash escapes read back, from the terminal or the settings file: "\\" is one
// backslash and "\xhh" the byte; any other backslash stands for itself, so a name typed
// raw still works when it is unambiguous.
std::string DecodeBackslashEscapes(std::string_view text);

// A field of an event line: a backslash, tab, line feed, carriage return and any other
// control byte (below 0x20, DEL) written as \\, \t, \n, \r and \xhh; nothing else is
// changed, so a field holds no tab or line break of the line's own.
std::string EscapeEventField(std::string_view text);
// The field as it was before EscapeEventField, or nothing for a broken escape or a raw
// control byte (which the writer never leaves).
std::optional<std::string> UnescapeEventField(std::string_view field);

// A key or value of the settings file: a backslash as \\, and as \xhh a control byte,
// '=' (which would end a key), and a blank at either end, or ';', '#', '[' first (which
// the file's reader would trim or take for a comment or a header). Read back by
// DecodeBackslashEscapes.
std::string EscapeSettingsText(std::string_view text);

// XML 1.0 content and attribute values, which HTML reads alike: markup characters
// escaped, line breaks and tabs kept as character references, other control characters,
// U+FFFE, U+FFFF and invalid UTF-8 replaced by U+FFFD.
std::string EscapeXml(std::string_view text);

} // namespace sys
