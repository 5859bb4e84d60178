/*
 * Checks the scaling suite from the outside: which tests it publishes, how it registers, and what
 * becomes of its outcomes and forms when it runs. The tests that run it pass the result of
 * TestSuiteOf to TSuiteRun::Of and compare the record that comes back. What they expect depends on
 * the display density, which the fixture reads before each test: at 120 no form is shown, while at
 * another density one test fails and one form is shown modally.
 */
#include "SuiteRun.h"

#include "scaling/DpiScaling.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace TestFramework;
using scalingTests::TTestUnitAppl;
using suitetest::TSuiteRun;

const std::vector<std::string> kTestNames = {
    "TestScaleValue", "TestDsgnVsRtmPPI",     "TestChangeConstraints", "TestScaleLabel",
    "TestScaleEdit",  "TestScaleLabeledEdit", "TestScaleGroupBox",     "TestFuncScale"};

class ScalingSuite : public ::testing::Test {
protected:
    void SetUp() override {
        ppi_ = DpiScaling::RuntimePixelsPerInch();
        // main turns --display-dpi=N into QT_FONT_DPI, so a set variable must match the density in
        // use. A mismatch ends SetUp with a fatal failure, and the test body is then skipped.
        if (const char* forced = std::getenv("QT_FONT_DPI")) {
            ASSERT_EQ(ppi_, std::atoi(forced)) << "the run is meant for this display density";
        }
    }
    int ppi_ = 0;
};

TEST_F(ScalingSuite, HoldsTheEightPublishedTestsInDeclarationOrder) {
    const ITestSuitePtr suite = TestSuiteOf<TTestUnitAppl>();
    EXPECT_EQ(suite->Name(), "TTestUnitAppl");
    std::vector<std::string> names;
    for (const ITestPtr& test : suite->Tests()) {
        names.push_back(test->Name());
    }
    EXPECT_EQ(names, kTestNames) << "CheckControlScaling is not published, so never a test";
}

TEST_F(ScalingSuite, RegistersOnceUnderTheRootNamedAfterTheExecutable) {
    // Registration goes into a registry shared by the process, so it is emptied first to make the
    // count of one reliable, and emptied again for whatever runs next.
    ClearRegistry();
    scalingTests::Initialize();
    const ITestPtr root = RegisteredTests();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Name(), "suite_tests");
    ASSERT_EQ(root->Tests().size(), 1u);
    EXPECT_EQ(root->Tests().front()->Name(), "TTestUnitAppl");
    ClearRegistry();
}

TEST_F(ScalingSuite, FullRunAtTheDisplaysDensity) {
    const TSuiteRun run = TSuiteRun::Of(TestSuiteOf<TTestUnitAppl>());

    EXPECT_EQ(run.runs, 8);
    for (const std::string& name : kTestNames) {
        if (name == "TestDsgnVsRtmPPI" && ppi_ != 120) {
            // The message names the run-time density, not the design density.
            EXPECT_EQ(run.Outcome(name),
                      "failure: Design time PixelsPerInch not " + std::to_string(ppi_) + " DPI");
        } else {
            // The constraint tests use 120 and 96 whatever the display's density.
            EXPECT_EQ(run.Outcome(name), "passed") << name;
        }
    }
    EXPECT_FALSE(run.watchdogFired);
    if (ppi_ == 120) {
        EXPECT_EQ(run.modalShows, 0) << "at the design density no form is shown";
        EXPECT_EQ(run.formsAfterRun, 5) << "no message is handled between the tests of a run";
    } else {
        EXPECT_EQ(run.modalShows, 1);
        // The count includes the shown form itself, so 1 means that none of the earlier forms is
        // left. Without a modal show it would still be -1.
        EXPECT_EQ(run.formsWhileModal, 1)
            << "the modal loop frees the forms that the earlier tests closed";
        EXPECT_EQ(run.formsAfterRun, 1) << "the shown form is freed after the run";
    }
    EXPECT_EQ(run.formsAfterLoop, 0) << "every form freed, once";
}

TEST_F(ScalingSuite, TestScaleLabelAloneBehavesAsInAFullRun) {
    const ITestSuitePtr suite = TestSuiteOf<TTestUnitAppl>();
    // Of enters just the enabled children as passed, so a disabled test would read "not run".
    for (const ITestPtr& test : suite->Tests()) {
        test->SetEnabled(test->Name() == "TestScaleLabel");
    }
    const TSuiteRun run = TSuiteRun::Of(suite);
    EXPECT_EQ(run.runs, 1);
    EXPECT_EQ(run.Outcome("TestScaleLabel"), "passed");
    EXPECT_EQ(run.formsAfterRun, 1) << "it works on the form its own call created";
    EXPECT_EQ(run.formsAfterLoop, 0);
    EXPECT_NE(testUnit::testForm, nullptr) << "testForm names the form created last";
}

TEST_F(ScalingSuite, RunningTheSameInstancesAgainGivesTheSameOutcome) {
    const ITestSuitePtr suite = TestSuiteOf<TTestUnitAppl>();
    const TSuiteRun first = TSuiteRun::Of(suite);
    // Both runs use the same test objects, so state left in them by the first would show as a
    // different outcome map.
    const TSuiteRun second = TSuiteRun::Of(suite);
    EXPECT_EQ(first.outcomes, second.outcomes);
    EXPECT_EQ(second.formsAfterLoop, 0);
}

} // namespace
