#pragma once

// The console's names for the terminal's escaper (sys::TerminalText, with the other
// destinations' in TextEscapes.h).

#include "platform/system/TextEscapes.h"

#include <string>
#include <string_view>

namespace TextTestRunner {

using sys::TerminalText;

// A name typed back as --list printed it.
inline std::string FromTerminalText(std::string_view text) {
    return sys::DecodeBackslashEscapes(text);
}

} // namespace TextTestRunner
