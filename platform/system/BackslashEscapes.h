#pragma once

// Text written with backslash escapes, read back: "\\" is one backslash and "\xNN" the byte
// NN (hex, either case); any other backslash stands for itself. The settings file and the
// console's terminal text both write this form, so both read it through here.

#include <string>
#include <string_view>

namespace sys {

std::string DecodeBackslashEscapes(std::string_view text);

} // namespace sys
