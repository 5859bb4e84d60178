#include "suite/scalingTests.h"

#include "platform/testing/TestFramework.h"
#include "scaling/DpiScaling.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace TestFramework;
using scalingTests::TTestUnitAppl;

// The outcome of each test of one run, by name: "passed", or the failure's or error's text.
struct RunOutcome {
    std::map<std::string, std::string> byName;
    int runs = 0;
};

RunOutcome RunSuite(const ITestPtr& test) {
    TTestResult result;
    test->Run(result);
    RunOutcome outcome;
    outcome.runs = result.RunCount();
    for (const ITestPtr& child : test->Tests()) {
        outcome.byName[child->Name()] = "passed";
    }
    for (const TTestFailure& failure : result.Failures()) {
        outcome.byName[failure.TestName] = "failure: " + failure.Message;
    }
    for (const TTestFailure& failure : result.Errors()) {
        outcome.byName[failure.TestName] = "error: " + failure.ExceptionClass;
    }
    return outcome;
}

TEST(ScalingSuite, HoldsThePublishedTestsInDeclarationOrder) {
    const ITestSuitePtr suite = TestSuiteOf<TTestUnitAppl>();
    EXPECT_EQ(suite->Name(), "TTestUnitAppl");
    std::vector<std::string> names;
    for (const ITestPtr& test : suite->Tests()) {
        names.push_back(test->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"TestScaleValue", "TestDsgnVsRtmPPI"}));
}

TEST(ScalingSuite, RegistersOnceUnderTheRootNamedAfterTheExecutable) {
    ClearRegistry();
    scalingTests::Initialize();
    const ITestPtr root = RegisteredTests();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Name(), "suite_tests");
    ASSERT_EQ(root->Tests().size(), 1u);
    EXPECT_EQ(root->Tests().front()->Name(), "TTestUnitAppl");
    ClearRegistry();
}

TEST(ScalingSuite, ValueAndDensityChecksAtTheDisplaysDensity) {
    const int ppi = DpiScaling::RuntimePixelsPerInch();
    if (const char* forced = std::getenv("QT_FONT_DPI")) {
        ASSERT_EQ(ppi, std::atoi(forced)) << "the run is meant for this display density";
    }
    const RunOutcome outcome = RunSuite(TestSuiteOf<TTestUnitAppl>());

    EXPECT_EQ(outcome.byName.at("TestScaleValue"), "passed");
    if (ppi == 120) {
        EXPECT_EQ(outcome.byName.at("TestDsgnVsRtmPPI"), "passed");
    } else {
        // The message names the run-time density, not the design density.
        EXPECT_EQ(outcome.byName.at("TestDsgnVsRtmPPI"),
                  "failure: Design time PixelsPerInch not " + std::to_string(ppi) + " DPI");
    }
}

} // namespace
