#pragma once

namespace ui {

// The screen object: the display's vertical logical pixel density, read once when the
// object is created and kept for the whole run.
class TScreen {
public:
    // Reads the density of the primary screen (needs the Qt application object).
    TScreen();
    // A screen with a given density, for tests that do not want to depend on the display.
    explicit TScreen(int pixelsPerInch)
        : pixelsPerInch_(pixelsPerInch) {}

    int PixelsPerInch() const { return pixelsPerInch_; }

private:
    int pixelsPerInch_;
};

// The one screen object, created by the controls module's initialisation.
extern TScreen* Screen;

} // namespace ui
