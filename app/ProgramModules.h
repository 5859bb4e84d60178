#pragma once

// The program's module table. Start-up runs these in order, shut-down in reverse: the
// platform first, then the program's own modules, the program module last. scalingTests
// registers its suite while it initialises, so every registration is done before the entry
// block starts the runner.

#include "platform/runner/GUITestRunner.h"
#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "scaling/DpiScaling.h"
#include "suite/scalingTests.h"
#include "suite/testUnit.h"

#include <array>

inline constexpr std::array ProgramModules = {
    ui::ControlsModule,    // the Qt application, the screen and the application object
    ui::FormsModule,       // at shut-down: frees the windows the application still owns
    TestFramework::Module, // at shut-down: releases the registry
    GUITestRunner::Module, //
    DpiScaling::Module,    //
    testUnit::Module,      //
    scalingTests::Module,  // registers the suite of TTestUnitAppl
    sys::TModule{"TestProgram"},
};
