// The program module TestProgram: the entry block.

#include "app/ProgramModules.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/system/StandardStreams.h"

#include <cstdio>

namespace {

constexpr auto ProgramModules = ProgramModulesWith(GUITestRunner::Module, "TestProgram");

// The runner window's modal loop is the program's main loop; an exception leaving it is
// shown by the runtime's top-level handler (the application's error box) and gives exit
// code 1.
void EntryBlock() {
    ui::Application->Initialize();
    GUITestRunner::RunRegisteredTests();
}

} // namespace

int main() {
    sys::OpenClosedStandardStreams();
    // Without a display Qt would abort; say what is missing and end as a usage error.
    if (const std::string missing = ui::MissingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 2;
    }
    return sys::RunProgram(ProgramModules, EntryBlock);
}
