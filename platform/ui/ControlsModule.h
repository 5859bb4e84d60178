#pragma once

#include "platform/system/Runtime.h"

#include <optional>
#include <string>

namespace ui {

// Why no window could be shown, in one sentence, or empty when the environment names a
// display (or a Qt platform, such as offscreen). Checked before start-up, because Qt
// aborts the process when it finds no display.
std::string MissingDisplay();

// The density to run at whatever the desktop says (the console's --density); before start-up.
void ForceDensity(std::optional<int> pixelsPerInch);

// Chooses the pixel density from the desktop and Qt's variables (ChooseDensity), creates the
// Qt application object at that density (with Qt's own scaling off, so that the variables
// do not scale a second time), the screen object and then the application object; the finalisation
// frees them again, in reverse order. When Qt cannot start its platform plugin (none of that name,
// no X server at DISPLAY), the process ends at once with one sentence on standard error and exit
// code 2 (bad usage), before anything is written.
void InitializeControls();
void FinalizeControls();

// Destroys every window (component) that the application object still owns.
void FinalizeForms();

// The module table lists Controls first, then Forms: shut-down therefore destroys the
// remaining forms before the application and screen objects go.
inline constexpr sys::TModule ControlsModule{"Controls", &InitializeControls, &FinalizeControls};
inline constexpr sys::TModule FormsModule{"Forms", nullptr, &FinalizeForms};

} // namespace ui
