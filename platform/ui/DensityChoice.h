#pragma once

// Which pixel density the program runs at, from everything a desktop uses to say it: the X
// resource Xft.dpi, a Wayland output's scale, Qt's scale variables (which KDE Plasma and
// others set), QT_FONT_DPI, and the console's --density, which wins over all of them. A
// pure function of what was read, so that every source and every bad value is a table row.

#include <cstddef>
#include <optional>
#include <string>

namespace ui {

// What the desktop and the environment say, read before Qt starts.
struct TDensityInputs {
    std::optional<int> Forced;                // the console's --density
    std::string Platform;                     // the Qt platform that will start: xcb, wayland, …
    std::optional<std::string> FontDpi;       // QT_FONT_DPI
    std::optional<std::string> XftDpi;        // the X resource, as text (X11 only)
    std::optional<int> OutputScale;           // the Wayland output's scale
    std::optional<std::string> ScaleFactor;   // QT_SCALE_FACTOR
    std::optional<std::string> ScreenFactors; // QT_SCREEN_SCALE_FACTORS, list or NAME=FACTOR
    std::string ScreenName;                   // the screen the window opens on
    std::size_t ScreenIndex = 0;              // and its place among the screens
};

struct TDensityChoice {
    int PixelsPerInch = 96;
    // Where it came from, for About and the status line: "Xft.dpi 144", "Wayland output
    // scale 2", "QT_SCREEN_SCALE_FACTORS 2 × Xft.dpi 96", "--density".
    std::string Source;
    // What was not believed and why, a sentence each; empty when everything was used.
    std::string Ignored;
    // Wayland: the scale the compositor shows buffers at, so that Qt hands it buffers in
    // device pixels at that scale (drawn sharp) instead of letting it enlarge them.
    int BufferScale = 1;
};

TDensityChoice ChooseDensity(const TDensityInputs& inputs);

// The platform Qt starts when nothing else decides: QT_QPA_PLATFORM's first choice, else
// what Qt 6 picks from XDG_SESSION_TYPE, else X11.
std::string PlatformQtStarts(const char* qpaPlatform, const char* sessionType);

} // namespace ui
