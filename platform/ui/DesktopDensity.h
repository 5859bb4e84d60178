#pragma once

// What the desktop says of its density (the X resource Xft.dpi, the Wayland output's scale,
// the screen a window opens on) and Qt's variables, read before Qt starts.

#include "platform/ui/DensityChoice.h"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// `forced`: the console's --density, which makes asking the desktop needless.
TDensityInputs ReadDensityInputs(std::optional<int> forced);

// The value of `name` in an X resource database's text ("Xft.dpi:\t144\n..."), blanks
// around it taken off; the last line that gives it wins, as in Xlib's own reader.
std::optional<std::string> XResourceValue(std::string_view resources, std::string_view name);

} // namespace ui
