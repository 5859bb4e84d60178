#pragma once

#include <string>

namespace ui {

// The screen object: the display's vertical logical pixel density, chosen once when the
// object is created and kept for the whole run, and where it came from.
class TScreen {
public:
    // The density Qt's application object has (a host's own application, such as a test's).
    TScreen();
    // A screen with a given density, for tests that do not want to depend on the display,
    // and for the density the controls module chose before Qt started.
    explicit TScreen(int pixelsPerInch, std::string source = "given", std::string ignored = {})
        : pixelsPerInch_(pixelsPerInch)
        , source_(std::move(source))
        , ignored_(std::move(ignored)) {}

    int PixelsPerInch() const { return pixelsPerInch_; }
    // "Xft.dpi 144", "Wayland output scale 2", "QT_SCALE_FACTOR 2 × Xft.dpi 96", "--density".
    const std::string& Source() const { return source_; }
    // What the choice did not believe, a sentence each; empty when nothing.
    const std::string& Ignored() const { return ignored_; }
    // "144 ppi (Xft.dpi 144)": the density and where it came from, for the user to read.
    std::string Described() const {
        return std::to_string(pixelsPerInch_) + " ppi (" + source_ + ")";
    }

private:
    int pixelsPerInch_;
    std::string source_;
    std::string ignored_;
};

// The logical density Qt's primary screen has (Qt's own scaling is off), or `fallback`
// without a screen.
int QtDensity(int fallback = 96);

// The one screen object, created by the controls module's initialisation.
extern TScreen* Screen;

} // namespace ui
