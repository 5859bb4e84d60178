#pragma once

#include <string>
#include <string_view>

namespace sys {

// The longest name a test may carry, in bytes.
inline constexpr std::size_t MaxTestNameLength = 255;

// The path of the program's own executable, as the operating system reports it
// (empty when it cannot be read).
std::string ModuleFileName();

// The name a test suite takes from an executable path: blanks and control characters
// trimmed from both ends, reduced to the file name, cut to MaxTestNameLength bytes
// without splitting a UTF-8 sequence.
std::string TestNameFromPath(std::string_view path);

} // namespace sys
