// The program module TestProgram: the module table and the entry block.

#include "platform/runner/GUITestRunner.h"
#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "scaling/DpiScaling.h"
#include "suite/scalingTests.h"
#include "suite/testUnit.h"

#include <array>

namespace {

// Start-up runs these in order, shut-down in reverse: the platform first, then the
// program's own modules, the program module last. scalingTests registers its suite while
// it initialises, so every registration is done before the entry block starts the runner.
constexpr std::array modules = {
    ui::ControlsModule,    // the Qt application, the screen and the application object
    ui::FormsModule,       // at shut-down: frees the windows the application still owns
    TestFramework::Module, // at shut-down: releases the registry
    GUITestRunner::Module, //
    DpiScaling::Module,    //
    testUnit::Module,      //
    scalingTests::Module,  // registers the suite of TTestUnitAppl
    sys::TModule{"TestProgram"},
};

// The runner window's modal loop is the program's main loop; an exception leaving it is
// shown by the runtime's top-level handler (the application's error box) and gives exit
// code 1.
void EntryBlock() {
    ui::Application->Initialize();
    GUITestRunner::RunRegisteredTests();
}

} // namespace

int main() {
    return sys::RunProgram(modules, EntryBlock);
}
