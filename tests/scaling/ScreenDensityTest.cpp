#include "platform/ui/Screen.h"
#include "scaling/DpiScaling.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <string>

namespace {

// Run by ctest at several display densities (QT_FONT_DPI), with EXPECTED_PPI naming it.
TEST(ScreenDensity, IsTheDisplaysDensityReadOnceAtStartUp) {
    const char* expected = std::getenv("EXPECTED_PPI");
    if (!expected) {
        GTEST_SKIP() << "run through ctest, which sets the display density";
    }
    EXPECT_EQ(ui::Screen->PixelsPerInch(), std::stoi(expected));
    EXPECT_EQ(DpiScaling::RuntimePixelsPerInch(), std::stoi(expected));
    EXPECT_EQ(DpiScaling::NeedsScaling(), std::stoi(expected) != 120);
    // Qt's own high-DPI scaling is off: Qt works in device pixels.
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
}

} // namespace
