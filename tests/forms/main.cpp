// The form-file tests run inside the platform's start-up and shut-down, on Qt's offscreen
// platform, in the pinned look that pictures are taken in.

#include "platform/pictures/PinnedLook.h"
#include "platform/system/Runtime.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <array>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the tests' discovery at build time too
    }
    static constexpr std::array modules{ui::ControlsModule, ui::FormsModule};
    sys::TRuntime runtime(modules);
    runtime.Initialize();
    ui::Application->SetErrorBoxHandler([](const std::string& caption, const std::string& text) {
        ADD_FAILURE() << "error box: " << caption << ": " << text;
    });
    if (const std::string problem = pictures::PinPictureLook(); !problem.empty()) {
        ADD_FAILURE() << problem;
    }
    const int result = RUN_ALL_TESTS();
    runtime.Finalize();
    return result;
}
