#pragma once

// The look pictures of forms are taken in: the DejaVu Sans font loaded from its files, the
// Fusion style and its own palette. A picture then depends on the project's packages, not
// on the machine's font settings or desktop, so references recorded on one machine compare
// clean on another.

#include <string>

namespace pictures {

// Where fonts-dejavu-core puts the font files (scripts/install-deps.sh installs it).
inline constexpr const char* PinnedFontFolder = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* PinnedFontFamily = "DejaVu Sans";

// Makes the pinned look the application's, for every widget made from now on. Returns an
// empty string, or one sentence saying what could not be pinned (the run goes on in the
// machine's look).
std::string PinPictureLook();

} // namespace pictures
