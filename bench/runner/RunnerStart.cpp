// A runner program as the real one is built: the platform's modules, one registered suite
// of eight tests, the runner entry. Start-up benchmark stand-in for the real program.

#include "platform/runner/window/GUITestRunner.h"
#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <array>

namespace {

class TEightTests : public TestFramework::TTestCase {
public:
    void Test1() {}
    void Test2() {}
    void Test3() {}
    void Test4() {}
    void Test5() {}
    void Test6() {}
    void Test7() {}
    void Test8() {}
    PUBLISHED_TESTS(TEightTests, TTestCase, Test1, Test2, Test3, Test4, Test5, Test6, Test7, Test8)
};

void Register() {
    TestFramework::RegisterTest(TestFramework::TestSuiteOf<TEightTests>());
}

constexpr std::array modules = {
    ui::ControlsModule,
    ui::FormsModule,
    TestFramework::Module,
    GUITestRunner::Module,
    sys::TModule{"benchTests", &Register},
    sys::TModule{"bench_runner_start"},
};

} // namespace

int main() {
    return sys::RunProgram(modules, [] {
        ui::Application->Initialize();
        GUITestRunner::RunRegisteredTests();
    });
}
