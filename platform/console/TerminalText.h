#pragma once

// Text from tests and users made safe for a terminal: a test name or message holding an
// escape sequence, a NUL or broken UTF-8 must not move the cursor, recolour the screen or
// garble the rest of a CI log. The escaping is reversible, so a name as --list prints it
// is a name --test accepts.

#include <string>
#include <string_view>

namespace TextTestRunner {

// `text` with each byte of a control character (C0, DEL, C1) and of invalid UTF-8 written
// as \xNN and each backslash as \\; other characters stay as they are. With
// `keepLineBreaks`, '\n' stays too (for messages printed over several lines).
std::string TerminalText(std::string_view text, bool keepLineBreaks = false);

// The reverse for names typed back: \\ gives a backslash and \xNN the byte; any other
// backslash stands for itself, so a name typed raw still works when it is unambiguous.
std::string FromTerminalText(std::string_view text);

} // namespace TextTestRunner
