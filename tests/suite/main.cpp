// Runs the tests with the platform's modules started, as the program does; the display
// density comes from the environment (QT_FONT_DPI), set per run by ctest.

#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never need a display; ctest sets this too, but test discovery does not.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    constexpr std::array modules = {ui::ControlsModule, TestFramework::Module};
    int result = 1;
    const int exitCode = sys::RunProgram(modules, [&] { result = RUN_ALL_TESTS(); });
    return exitCode != 0 ? exitCode : result;
}
