#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ui {

TScreen* Screen = nullptr;

namespace {

int ReadDisplayDensity() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Qt's own high-DPI scaling is off, so this is the desktop's logical density as set
    // (X resource Xft.dpi, or QT_FONT_DPI).
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

} // namespace

TScreen::TScreen()
    : pixelsPerInch_(ReadDisplayDensity()) {}

} // namespace ui
