// Runs the tests with the platform's modules started, as the program does; the display
// density comes from --display-dpi=N (or QT_FONT_DPI), set per run by ctest.

#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--display-dpi=")) {
            qputenv("QT_FONT_DPI", QByteArray(argument.substr(14).data()));
        }
    }
    // Tests never need a display (ctest sets this too, but test discovery does not).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // An error box would wait for a user who is not there: fail the test instead.
    const auto installErrorBox = [] {
        ui::Application->SetErrorBoxHandler(
            [](const std::string& caption, const std::string& text) {
                ADD_FAILURE() << "unexpected error box " << caption << ": " << text;
            });
    };
    constexpr std::array modules = {ui::ControlsModule, ui::FormsModule, TestFramework::Module};
    int result = 1;
    const int exitCode = sys::RunProgram(modules, [&] {
        installErrorBox();
        result = RUN_ALL_TESTS();
    });
    return exitCode != 0 ? exitCode : result;
}
