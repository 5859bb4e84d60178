#pragma once

#include "platform/system/Runtime.h"

namespace ui {

// Creates the Qt application object and then the screen object (which reads the display's
// pixel density once); the finalisation frees them again.
void InitializeControls();
void FinalizeControls();

inline constexpr sys::TModule ControlsModule{"Controls", &InitializeControls, &FinalizeControls};

} // namespace ui
