// The window's geometry from the settings made safe to use: carried to the current pixel
// density with the one saturating scale, and brought onto a screen in 64 bits, since a
// settings file may hold any 32-bit value.

#include "platform/runner/settings/SettingsGeometry.h"

#include "platform/system/MulDiv.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace GUITestRunner {

namespace {

// A size that was something stays something: a pane or column of one pixel does not vanish.
int ScaleSize(int size, int to, int from) {
    const int scaled = sys::MulDivSaturated(size, to, from);
    return size > 0 ? std::max(1, scaled) : scaled;
}

void ScaleAll(std::vector<int>& sizes, int to, int from) {
    for (int& size : sizes) {
        size = ScaleSize(size, to, from);
    }
}

std::int64_t Overlap(std::int64_t start, std::int64_t length, std::int64_t areaStart,
                     std::int64_t areaLength) {
    return std::max<std::int64_t>(0, std::min(start + length, areaStart + areaLength) -
                                         std::max(start, areaStart));
}

} // namespace

TRunnerSettings RescaledTo(const TRunnerSettings& settings, int pixelsPerInch) {
    TRunnerSettings scaled = settings;
    scaled.PixelsPerInch = pixelsPerInch;
    const int from = settings.PixelsPerInch;
    if (from <= 0 || pixelsPerInch <= 0 || from == pixelsPerInch) {
        return scaled;
    }
    if (scaled.Placement) {
        TPlacement& p = *scaled.Placement;
        p.Left = sys::MulDivSaturated(p.Left, pixelsPerInch, from);
        p.Top = sys::MulDivSaturated(p.Top, pixelsPerInch, from);
        p.Width = std::max(1, sys::MulDivSaturated(p.Width, pixelsPerInch, from));
        p.Height = std::max(1, sys::MulDivSaturated(p.Height, pixelsPerInch, from));
    }
    ScaleAll(scaled.TreeSplitter, pixelsPerInch, from);
    ScaleAll(scaled.ResultSplitter, pixelsPerInch, from);
    ScaleAll(scaled.PicturesSplitter, pixelsPerInch, from);
    ScaleAll(scaled.FailureColumns, pixelsPerInch, from);
    ScaleAll(scaled.TreeColumns, pixelsPerInch, from);
    return scaled;
}

TPlacement ReachablePlacement(const TPlacement& placement, std::span<const TScreenArea> screens) {
    const TScreenArea* best = nullptr;
    std::int64_t bestOverlap = -1;
    for (const TScreenArea& screen : screens) {
        if (screen.Width <= 0 || screen.Height <= 0) {
            continue;
        }
        const std::int64_t overlap =
            Overlap(placement.Left, placement.Width, screen.Left, screen.Width) *
            Overlap(placement.Top, placement.Height, screen.Top, screen.Height);
        if (overlap > bestOverlap) {
            best = &screen;
            bestOverlap = overlap;
        }
    }
    if (!best) {
        return placement;
    }
    const TScreenArea& s = *best;
    const std::int64_t width = std::clamp<std::int64_t>(placement.Width, 1, s.Width);
    const std::int64_t height = std::clamp<std::int64_t>(placement.Height, 1, s.Height);
    std::int64_t left = placement.Left;
    std::int64_t top = placement.Top;
    if (bestOverlap == 0) {
        // Off every screen (a monitor removed since): centred on the first usable one.
        left = s.Left + (s.Width - width) / 2;
        top = s.Top + (s.Height - height) / 2;
    }
    left = std::clamp<std::int64_t>(left, s.Left, std::int64_t{s.Left} + s.Width - width);
    top = std::clamp<std::int64_t>(top, s.Top, std::int64_t{s.Top} + s.Height - height);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
            static_cast<int>(height), placement.Maximized};
}

} // namespace GUITestRunner
