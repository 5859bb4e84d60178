// The program's suite built against a faulty DpiScaling (see WrongScaling.cpp): each of the
// five constraint tests must report the fault as the failure "failed test ".

#include "SuiteRun.h"

#include <gtest/gtest.h>

namespace {

using suitetest::TSuiteRun;

TEST(WrongScalingHelper, IsCaughtByEveryConstraintTest) {
    const TSuiteRun run = TSuiteRun::Of(TestFramework::TestSuiteOf<scalingTests::TTestUnitAppl>());

    EXPECT_EQ(run.Outcome("TestScaleValue"), "passed");
    EXPECT_EQ(run.Outcome("TestDsgnVsRtmPPI"), "passed"); // run at 120
    EXPECT_EQ(run.Outcome("TestFuncScale"), "passed");
#if defined(FAULT_raises)
    // Inside the protected block of TestChangeConstraints the exception becomes the
    // failure; in the per-control tests it ends the test as an error.
    EXPECT_EQ(run.Outcome("TestChangeConstraints"), "failure: failed test ");
    for (const char* name :
         {"TestScaleLabel", "TestScaleEdit", "TestScaleLabeledEdit", "TestScaleGroupBox"}) {
        EXPECT_EQ(run.Outcome(name), "error: std::runtime_error: scaling helper failed") << name;
    }
#else
    for (const char* name : {"TestChangeConstraints", "TestScaleLabel", "TestScaleEdit",
                             "TestScaleLabeledEdit", "TestScaleGroupBox"}) {
        EXPECT_EQ(run.Outcome(name), "failure: failed test ") << name;
    }
#endif
    EXPECT_EQ(run.formsAfterRun, 5) << "each constraint test leaves its form release-pending";
    EXPECT_EQ(run.formsAfterLoop, 0);
}

} // namespace
