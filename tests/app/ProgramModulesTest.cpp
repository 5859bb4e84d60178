#include "app/ProgramModules.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace {

constexpr auto ProgramModules = ProgramModulesWith(GUITestRunner::Module, "TestProgram");

TEST(ProgramModules, StartUpRegistersTheSuiteOnceAndShutDownReleasesEverything) {
    // Tests never need a display (ctest sets this too, but test discovery does not).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ASSERT_EQ(TestFramework::RegisteredTests(), nullptr);
    {
        sys::TRuntime runtime(ProgramModules);
        runtime.Initialize();
        EXPECT_EQ(runtime.InitializedCount(), ProgramModules.size());
        ASSERT_NE(ui::Application, nullptr);
        ASSERT_NE(ui::Screen, nullptr);

        // The runner's tree: executable name / TTestUnitAppl / the eight tests.
        const TestFramework::ITestPtr root = TestFramework::RegisteredTests();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Name(), "app_tests");
        ASSERT_EQ(root->Tests().size(), 1u) << "registered exactly once";
        const TestFramework::ITestPtr suite = root->Tests().front();
        EXPECT_EQ(suite->Name(), "TTestUnitAppl");
        EXPECT_EQ(suite->Tests().size(), 8u);

        // A test form left release-pending is freed at shut-down.
        (new testUnit::TtestForm(ui::Application))->Close();
        EXPECT_EQ(ui::Application->ComponentCount(), 1);
        EXPECT_TRUE(runtime.Finalize());
    }
    EXPECT_EQ(TestFramework::RegisteredTests(), nullptr);
    EXPECT_EQ(ui::Application, nullptr);
    EXPECT_EQ(ui::Screen, nullptr);
}

} // namespace
