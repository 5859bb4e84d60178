// The record a run at one density becomes: each test once, in the order it ran, with its own
// failures and errors (not its neighbours'), the tests it never reached as not run, and the
// pictures given to the test that took them.

#include "platform/testing/OutcomeRecord.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace TestFramework;

// Runs a small suite of four tests in process, turns its result into a run record and checks that
// record's order, outcomes, problems and counts, then the not-run tests and pictures added to it.
// The last two tests run no suite: they fill a record by hand and pass it to ConcludeBrokenRun.
// The order in PUBLISHED_TESTS is the order of the run, so the fixed indices used below (0 passes,
// 1 and 3 fail, 2 raises) shift if a test is added or moved.
struct TMixed : TTestCase {
    void TestPasses() {}
    // The first failed Check leaves the method, so the record must hold one problem, "first", and
    // not two.
    void TestFailsTwice() {
        Check(false, "first");
        Check(false, "never reached");
    }
    void TestRaises() { throw std::runtime_error("boom"); }
    void TestFailsOnce() { Check(false, "second"); }
    PUBLISHED_TESTS(TMixed, TTestCase, TestPasses, TestFailsTwice, TestRaises, TestFailsOnce)
};

// The suite and the result are gone once this returns, so callers look at the record alone. The
// density and the run name are handed in here and do not come from the suite.
TRunRecord RecordOfMixedRun(std::span<const TTestName> notRun = {}) {
    auto root = std::make_shared<TTestSuite>("program");
    root->AddTest(TestSuiteOf<TMixed>());
    TTestResult result;
    result.Run(*root);
    return RunRecordOf(result, 144, "program", notRun);
}

TEST(RunRecordOf, EachTestWithItsOwnProblemsInTheOrderTheyRan) {
    const TRunRecord run = RecordOfMixedRun();
    EXPECT_EQ(run.Density, 144);
    EXPECT_EQ(run.RunName, "program");
    ASSERT_EQ(run.Tests.size(), 4u);
    struct TCase {
        const char* Name;
        TOutcome Outcome;
        TFailureKind Kind;
        const char* Message; // of its one problem; null for none
    };
    // Rows stand in the order of the run, as the loop pairs them with the record by index. The
    // Kind of the passing row is a filler: the loop moves on before comparing it.
    const TCase cases[] = {
        {"TestPasses", TOutcome::Passed, TFailureKind::Failure, nullptr},
        {"TestFailsTwice", TOutcome::Failed, TFailureKind::Failure, "first"},
        {"TestRaises", TOutcome::Error, TFailureKind::Error, "boom"},
        {"TestFailsOnce", TOutcome::Failed, TFailureKind::Failure, "second"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TOutcomeRecord& test = run.Tests[i];
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(test.Path(), std::string("TMixed.") + cases[i].Name);
        EXPECT_EQ(test.Density, 144);
        EXPECT_EQ(test.Outcome, cases[i].Outcome);
        if (cases[i].Message == nullptr) {
            EXPECT_TRUE(test.Problems.empty());
            continue;
        }
        // An assertion, not an expectation, because the lines after it read element 0.
        ASSERT_EQ(test.Problems.size(), 1u);
        EXPECT_EQ(test.Problems[0].Kind, cases[i].Kind);
        // Looked for as a part of the message, so text around it does not matter.
        EXPECT_NE(test.Problems[0].Message.find(cases[i].Message), std::string::npos)
            << test.Problems[0].Message;
    }
    EXPECT_EQ(run.Tests[2].Problems[0].ExceptionClass, "std::runtime_error");
    EXPECT_FALSE(run.Tests[1].Problems[0].File.empty()) << "a failed check knows its place";
    // The two failures are TestFailsTwice, counted once, and TestFailsOnce; the exception counts
    // as an error only.
    EXPECT_EQ(run.FailureCount(), 2);
    EXPECT_EQ(run.ErrorCount(), 1);
    EXPECT_FALSE(run.Passed());
}

TEST(RunRecordOf, TestsNotReachedComeAfterAsNotRun) {
    // The second name has no suite, and its path must then be "TestB" with no leading dot.
    const TTestName notRun[] = {{"TLater", "TestA"}, {"", "TestB"}};
    const TRunRecord run = RecordOfMixedRun(notRun);
    // Four tests that ran, at 0 to 3, then the two given names at 4 and 5 in their given order.
    ASSERT_EQ(run.Tests.size(), 6u);
    EXPECT_EQ(run.Tests[4].Path(), "TLater.TestA");
    EXPECT_EQ(run.Tests[5].Path(), "TestB");
    EXPECT_EQ(run.Tests[5].Outcome, TOutcome::NotRun);
    EXPECT_EQ(run.Tests[5].Density, 144);
    EXPECT_EQ(run.Count(TOutcome::NotRun), 2);
}

// The pictures come in another order than the tests, so matching by position would fail: picture 0
// belongs to test 2 and picture 1 to test 0. The third matches no test and must turn up nowhere.
TEST(AddPictures, EachPictureGoesToTheTestThatTookIt) {
    TRunRecord run = RecordOfMixedRun();
    std::vector<TPictureRecord> pictures(3);
    pictures[0].TestPath = "TMixed.TestRaises";
    pictures[0].Form = "TFirst";
    pictures[1].TestPath = "TMixed.TestPasses";
    pictures[1].Form = "TSecond";
    pictures[2].TestPath = "TOther.TestGone"; // of no test of this run
    pictures[2].Form = "TLost";
    AddPictures(run, pictures);
    ASSERT_EQ(run.Tests[0].Pictures.size(), 1u);
    EXPECT_EQ(run.Tests[0].Pictures[0].Form, "TSecond");
    ASSERT_EQ(run.Tests[2].Pictures.size(), 1u);
    EXPECT_EQ(run.Tests[2].Pictures[0].Form, "TFirst");
    EXPECT_TRUE(run.Tests[1].Pictures.empty());
    EXPECT_TRUE(run.Tests[3].Pictures.empty());
}

// The one rule of a broken run: what ended stays as it ended, the test that was running is
// an error naming the death, the tests never reached are not run with the same cause.
TEST(ConcludeBrokenRun, TheRunningTestIsAnErrorAndTheRestNotRunWithTheCause) {
    TRunRecord run;
    run.Density = 144;
    run.Tests.resize(4);
    run.Tests[0].Name = "TestEnded";
    run.Tests[0].Outcome = TOutcome::Failed;
    run.Tests[0].Problems.push_back(
        {TFailureKind::Failure, "ETestFailure", "too wide", "a.cpp", 3});
    run.Tests[1].Name = "TestRunning";
    // No outcome is set here, only a failure noted before the death, which must stay first in the
    // list.
    run.Tests[1].Problems.push_back({TFailureKind::Failure, "ETestFailure", "before", "a.cpp", 9});
    run.Tests[2].Name = "TestNotReached";
    run.Tests[3].Name = "TestNotReachedEither";
    run.Problem = "The run at 144 dpi was killed by signal SIGSEGV (Segmentation fault).";
    // The 1 is the index of the test that was running.
    ConcludeBrokenRun(run, 1);

    EXPECT_EQ(run.Tests[0].Outcome, TOutcome::Failed);
    EXPECT_EQ(run.Tests[0].Problems.size(), 1u);
    EXPECT_TRUE(run.Tests[0].NotRunReason.empty());

    const TOutcomeRecord& running = run.Tests[1];
    EXPECT_EQ(running.Outcome, TOutcome::Error);
    ASSERT_EQ(running.Problems.size(), 2u) << "its failure before the death is kept";
    EXPECT_EQ(running.Problems[1].Kind, TFailureKind::Error);
    // The run's problem is built into the sentence with its first letter lowered: "The run at"
    // becomes "the run at".
    EXPECT_EQ(running.Problems[1].Message, "This test was running when the run at 144 dpi was "
                                           "killed by signal SIGSEGV (Segmentation fault).");
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(run.Tests[i].Outcome, TOutcome::NotRun) << i;
        EXPECT_TRUE(run.Tests[i].Problems.empty()) << i;
        EXPECT_EQ(run.Tests[i].NotRunReason,
                  "Not run: the run at 144 dpi was killed by signal SIGSEGV (Segmentation fault).")
            << i;
    }
    // Only the running test counts; the earlier failures stay failures.
    EXPECT_EQ(run.ErrorCount(), 1);
    EXPECT_EQ(run.Count(TOutcome::NotRun), 2);
}

// The run's Problem stays empty here, so the same index 1 must turn no test into an error.
TEST(ConcludeBrokenRun, ARunThatEndedWellIsLeftAsItIs) {
    TRunRecord run;
    run.Tests.resize(2);
    run.Tests[0].Outcome = TOutcome::Passed;
    ConcludeBrokenRun(run, 1);
    EXPECT_EQ(run.Tests[1].Outcome, TOutcome::NotRun);
    EXPECT_TRUE(run.Tests[1].NotRunReason.empty()) << "stopped on purpose: no cause";
    EXPECT_TRUE(run.Tests[1].Problems.empty());
}

} // namespace
