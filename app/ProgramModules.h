#pragma once

// The program's module table. Start-up runs these in order, shut-down in reverse: the
// platform first, then the program's own modules, the program module last. scalingTests
// registers its suite while it initialises, so every registration is done before the entry
// block starts the runner. The two programs differ only in the runner module: TestProgram
// has the graphical one, TestProgramConsole the text one.

#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "scaling/DpiScaling.h"
#include "suite/scalingTests.h"
#include "suite/testUnit.h"

#include <array>
#include <string_view>

constexpr std::array<sys::TModule, 8> ProgramModulesWith(sys::TModule runner,
                                                         std::string_view programName) {
    return {
        ui::ControlsModule,    // the Qt application, the screen and the application object
        ui::FormsModule,       // at shut-down: frees the windows the application still owns
        TestFramework::Module, // at shut-down: releases the registry
        runner,                // GUITestRunner or TextTestRunner
        DpiScaling::Module,    //
        testUnit::Module,      //
        scalingTests::Module,  // registers the suite of TTestUnitAppl
        sys::TModule{programName},
    };
}
