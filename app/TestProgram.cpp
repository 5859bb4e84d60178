// The program module TestProgram: the module table and the entry block.

#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "scaling/DpiScaling.h"
#include "suite/scalingTests.h"

#include <array>

namespace {

// Start-up runs these in order, shut-down in reverse: the platform first, then the
// program's own modules, the program module last.
constexpr std::array modules = {
    ui::ControlsModule,   TestFramework::Module,       DpiScaling::Module,
    scalingTests::Module, sys::TModule{"TestProgram"},
};

void EntryBlock() {}

} // namespace

int main() {
    return sys::RunProgram(modules, EntryBlock);
}
