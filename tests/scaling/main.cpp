// Runs the tests with the platform's controls module started, as the program does.

#include "platform/ui/ControlsModule.h"

#include <gtest/gtest.h>

#include <QByteArray>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never need a display; ctest sets this too, but test discovery does not.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ui::InitializeControls();
    const int result = RUN_ALL_TESTS();
    ui::FinalizeControls();
    return result;
}
