#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ui {

TScreen* Screen = nullptr;

int QtDensity(int fallback) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Qt's own high-DPI scaling is off, so this is the logical density Qt started with.
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : fallback;
}

TScreen::TScreen()
    : TScreen(QtDensity(), "Qt's logical density") {}

} // namespace ui
