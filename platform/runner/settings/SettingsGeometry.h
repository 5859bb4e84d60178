#pragma once

// The window's saved geometry made safe to use: carried to the current pixel density with
// the one saturating scale, and brought onto a screen. Any 32-bit values are safe.

#include "platform/runner/settings/SettingsFormat.h"

#include <span>

namespace GUITestRunner {

// The settings carried from settings.PixelsPerInch to another density: the placement, both
// splitters and the column widths, each with sys::MulDivSaturated. A size that was not 0
// stays at least 1. A source of 0 leaves them unchanged.
TRunnerSettings RescaledTo(const TRunnerSettings& settings, int pixelsPerInch);

// The part of a screen that windows may use, in device pixels.
struct TScreenArea {
    int Left;
    int Top;
    int Width;
    int Height;
    bool operator==(const TScreenArea&) const = default;
};
// The placement moved and shrunk as little as needed to lie on and fit within one of the
// screens: the one it overlaps most, or the first when it is off all of them. Computed in
// 64 bits. With no usable screen it comes back unchanged.
TPlacement ReachablePlacement(const TPlacement& placement, std::span<const TScreenArea> screens);

} // namespace GUITestRunner
