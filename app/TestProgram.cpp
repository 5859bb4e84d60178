// The program module TestProgram: the entry block.

#include "app/ProgramModules.h"
#include "platform/runner/GUITestRunner.h"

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
    return sys::RunProgram(ProgramModules, EntryBlock);
}
