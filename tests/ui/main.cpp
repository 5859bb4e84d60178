// The UI tests run inside the platform's start-up and shut-down: the controls and forms
// modules are initialised around the whole test run, as in the program.

#include "TestSupport.h"
#include "platform/system/Runtime.h"
#include "platform/ui/ControlsModule.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <array>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Registered by its static initialiser, which may have run before the real layout's:
    // the stand-in test form layout is only there while a test asks for it.
    Q_CLEANUP_RESOURCE(ui_test_standins);
    static constexpr std::array modules{ui::ControlsModule, ui::FormsModule};
    sys::TRuntime runtime(modules);
    runtime.Initialize();
    // A box nobody expects fails the test instead of waiting for a click.
    ui::Application->SetErrorBoxHandler(uitest::FailOnErrorBox);
    const int result = RUN_ALL_TESTS();
    runtime.Finalize();
    return result;
}
