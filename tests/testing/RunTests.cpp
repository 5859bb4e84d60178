#include "platform/testing/MergedResult.h"
#include "platform/testing/RunClockSeam.h"
#include "platform/testing/TestFramework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace TestFramework;

namespace {

// Log shared by the cases below. The fixture empties it once per test, so a test that runs several
// rounds has to clear it between them.
std::vector<std::string> calls;
// Written by TestFails as it runs, so it means something only after that test has run.
std::uint_least32_t failingCheckLine = 0;
// Read when TestLongMessage runs, not when the test is created, so it must be set before the run.
std::string longMessage;

// One test for each way a test can end. Other tests pick these by index in the published order,
// from 0 for TestPasses to 5 for TestAfterAll, so a new or moved entry shifts those indexes, and
// the totals of 6 run, 1 failure and 3 errors with them.
class TOutcomeCase : public TTestCase {
public:
    void TestPasses() { Check(true, "never shown"); }
    // The assignment and the check share one line so that __LINE__ names exactly the line the
    // failure should report; the formatter is switched off to keep them together.
    void TestFails() {
        // clang-format off
        failingCheckLine = __LINE__; Check(false, "expected failure");
        // clang-format on
    }
    void TestStandardError() { throw std::runtime_error("boom"); }
    void TestPlatformError() { throw sys::ERangeError("out of range"); }
    void TestNonStandard() { throw 42; }
    // Published last, so its entry in the log proves that the run went on after the failure and
    // the three errors before it.
    void TestAfterAll() { calls.push_back("TestAfterAll"); }
    // An error's place is where its test was published, between these two lines.
    static constexpr std::uint_least32_t publishedAfter = __LINE__;
    PUBLISHED_TESTS(TOutcomeCase, TTestCase, TestPasses, TestFails, TestStandardError,
                    TestPlatformError, TestNonStandard, TestAfterAll)
    static constexpr std::uint_least32_t publishedBefore = __LINE__;
};

// Passes its message through a global because a published test takes no arguments.
class TLongMessageCase : public TTestCase {
public:
    void TestLongMessage() { Check(false, longMessage); }
    PUBLISHED_TESTS(TLongMessageCase, TTestCase, TestLongMessage)
};

// Set-up and tear-down that fail on demand and log what ran.
enum class TStepFault { None, Failure, Error };
// The three faults are read while the steps run, so one case class can serve every combination.
// They outlast a test and are put back to None by the fixture.
TStepFault setUpFault = TStepFault::None;
TStepFault bodyFault = TStepFault::None;
TStepFault tearDownFault = TStepFault::None;

// Failure goes through the framework's own Fail and Error through an ordinary exception, the two
// kinds the result has to tell apart. None returns quietly, which makes the step pass.
void Raise(TStepFault fault, const char* step) {
    if (fault == TStepFault::Failure) {
        TTestCase::Fail(step);
    }
    if (fault == TStepFault::Error) {
        throw std::logic_error(step);
    }
}

// Each step logs itself before it may raise, so the log shows a step that was entered even when it
// failed.
class TStepsCase : public TTestCase {
public:
    void TestBody() {
        calls.push_back("Body");
        Raise(bodyFault, "Body");
    }
    PUBLISHED_TESTS(TStepsCase, TTestCase, TestBody)

protected:
    void SetUp() override {
        calls.push_back("SetUp");
        Raise(setUpFault, "SetUp");
    }
    void TearDown() override {
        calls.push_back("TearDown");
        Raise(tearDownFault, "TearDown");
    }
};

// The log gets only the test's own name, so equal tests from two suites look the same in it; where
// that matters, the records or their order must tell them apart.
class TLoggingCase : public TTestCase {
public:
    void TestA() { calls.push_back(Name()); }
    void TestB() { calls.push_back(Name()); }
    void TestC() { calls.push_back(Name()); }
    PUBLISHED_TESTS(TLoggingCase, TTestCase, TestA, TestB, TestC)
};

// Records every notification, with the counters as the listener sees them.
class TRecordingListener : public ITestListener {
public:
    // Without a result the events are plain names. With one, EndTest also adds the counters read
    // at that moment, which shows whether they were updated before the listener was told.
    explicit TRecordingListener(const TTestResult* result = nullptr)
        : result_(result) {}

    std::vector<std::string> events;
    std::string stopAfter; // calls Stop at the end of the test of this name

    void StartRun(const ITest& test, int testCount) override {
        events.push_back("StartRun " + test.Name() + " tests=" + std::to_string(testCount));
    }
    void EndRun(const TTestResult& result) override {
        events.push_back("EndRun run=" + std::to_string(result.RunCount()) +
                         " records=" + std::to_string(result.Records().size()) +
                         (result.WasStopped() ? " stopped" : ""));
    }
    void StartSuite(const ITest& suite) override { events.push_back("StartSuite " + suite.Name()); }
    void EndSuite(const ITest& suite) override { events.push_back("EndSuite " + suite.Name()); }
    void StartTest(const ITest& test) override { events.push_back("StartTest " + test.Name()); }
    void AddSuccess(const ITest& test) override { events.push_back("Success " + test.Name()); }
    void AddFailure(const TTestFailure& failure) override {
        events.push_back("Failure " + failure.TestName);
    }
    void AddError(const TTestFailure& error) override {
        events.push_back("Error " + error.TestName);
    }
    void EndTest(const ITest& test) override {
        // The event is stored before the stop below, so the test that triggers the stop still has
        // its EndTest in the list.
        std::string event = "EndTest " + test.Name();
        if (result_ != nullptr) {
            event += " run=" + std::to_string(result_->RunCount()) +
                     " failures=" + std::to_string(result_->FailureCount()) +
                     " errors=" + std::to_string(result_->ErrorCount());
        }
        events.push_back(event);
        if (test.Name() == stopAfter) {
            // stopTarget is used without a check, so it must be set whenever stopAfter names a
            // test.
            stopTarget->Stop();
        }
    }
    TTestResult* stopTarget = nullptr;

private:
    const TTestResult* result_;
};

// Clears the log and the three faults. The line number, the message and the recording target are
// not reset here, so a test that depends on one of them sets it itself or runs the case that does.
class Running : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        setUpFault = bodyFault = tearDownFault = TStepFault::None;
    }
};

TEST_F(Running, FailureErrorAndNonStandardExceptionAreToldApartAndTheRunGoesOn) {
    const ITestSuitePtr suite = TestSuiteOf<TOutcomeCase>();
    TTestResult result;
    suite->Run(result);

    // Six tests ran: TestPasses and TestAfterAll passed, one failed and three raised errors. A
    // failing test counts as run.
    EXPECT_EQ(result.RunCount(), 6);
    EXPECT_EQ(result.FailureCount(), 1);
    EXPECT_EQ(result.ErrorCount(), 3);
    EXPECT_FALSE(result.WasSuccessful());
    EXPECT_EQ(calls, std::vector<std::string>{"TestAfterAll"});

    ASSERT_EQ(result.Failures().size(), 1u);
    const TTestFailure& failure = result.Failures()[0];
    EXPECT_EQ(failure.Kind, TFailureKind::Failure);
    EXPECT_EQ(failure.TestName, "TestFails");
    // The record holds the very instance that sits in the suite, not a copy with the same name.
    EXPECT_EQ(failure.FailedTest, suite->Tests()[1]);
    EXPECT_EQ(failure.ExceptionClass, "TestFramework::ETestFailure");
    EXPECT_EQ(failure.Message, "expected failure");

    struct ExpectedError {
        std::size_t testIndex;
        const char* exceptionClass;
        const char* message;
    };
    // Errors are kept in run order, so the first entry, test 2 of the suite, is checked against
    // the first error. A thrown int has a type name but no text, hence the empty message.
    const ExpectedError expected[] = {
        {2, "std::runtime_error", "boom"},
        {3, "sys::ERangeError", "out of range"},
        {4, "int", ""},
    };
    ASSERT_EQ(result.Errors().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TTestFailure& error = result.Errors()[i];
        SCOPED_TRACE(error.TestName);
        EXPECT_EQ(error.Kind, TFailureKind::Error);
        EXPECT_EQ(error.FailedTest, suite->Tests()[expected[i].testIndex]);
        EXPECT_EQ(error.TestName, suite->Tests()[expected[i].testIndex]->Name());
        EXPECT_EQ(error.ExceptionClass, expected[i].exceptionClass);
        EXPECT_EQ(error.Message, expected[i].message);
        // The exception carries no place; the test's publication does.
        EXPECT_EQ(error.File, __FILE__);
        EXPECT_GT(error.Line, TOutcomeCase::publishedAfter);
        EXPECT_LT(error.Line, TOutcomeCase::publishedBefore);
    }
}

TEST_F(Running, FailureRecordsThePlaceOfTheFailingCheck) {
    const ITestSuitePtr suite = TestSuiteOf<TOutcomeCase>();
    TTestResult result;
    // Running the test alone also fills failingCheckLine, so this test needs no other one to have
    // run before it.
    suite->Tests()[1]->Run(result);

    ASSERT_EQ(result.FailureCount(), 1);
    const TTestFailure& failure = result.Failures()[0];
    ASSERT_TRUE(failure.HasLocation());
    EXPECT_EQ(failure.File, __FILE__);
    EXPECT_EQ(failure.Line, failingCheckLine);
    // Only a part of the function text is compared, because the spelling of a full function name
    // differs between compilers.
    EXPECT_NE(failure.Function.find("TestFails"), std::string::npos) << failure.Function;
    EXPECT_EQ(failure.LocationText(), std::string(__FILE__) + ":" +
                                          std::to_string(failingCheckLine) + " in " +
                                          failure.Function);
}

TEST_F(Running, FailurePlacesAreRelativeToTheSourceTree) {
    TTestResult result;
    TestSuiteOf<TOutcomeCase>()->Run(result);
    ASSERT_EQ(result.FailureCount(), 1);
    // Together with the comparisons to __FILE__ above, this holds only when the build gives
    // __FILE__ relative to the source tree, so a change to the compiler's path options shows up
    // here.
    EXPECT_EQ(result.Failures()[0].File, "tests/testing/RunTests.cpp");
    EXPECT_EQ(result.Errors()[0].File, "tests/testing/RunTests.cpp");
}

// Told to listeners as each test ends and kept in the result: the test's path below the
// run's outermost suite, its failures and errors, and its duration.
class TRecordListener : public ITestListener {
public:
    explicit TRecordListener(const TTestResult& result)
        : result_(result) {}
    std::vector<std::string> seen;
    // Reads the result while being told, so "kept=1" for the first test shows that its record was
    // already stored when the listener heard of it.
    void TestFinished(const TTestRecord& record) override {
        seen.push_back(record.Path() + " " + std::to_string(record.FailureCount) + "/" +
                       std::to_string(record.ErrorCount) +
                       " kept=" + std::to_string(result_.Records().size()));
    }

private:
    const TTestResult& result_;
};

TEST_F(Running, EachTestEndsWithARecordOfItsPathOutcomeAndDuration) {
    // Set before the run and left to the fixture of the next test to clear.
    bodyFault = TStepFault::Failure; // and an error in tear-down: both count for the test
    tearDownFault = TStepFault::Error;
    auto root = std::make_shared<TTestSuite>("root");
    auto outer = std::make_shared<TTestSuite>("Outer");
    outer->AddTest(TestSuiteOf<TStepsCase>());
    // Two levels on one side and one on the other make the paths differ:
    // "Outer.TStepsCase.TestBody" against "TLoggingCase.TestA". The outermost name, root, appears
    // in neither.
    root->AddTest(outer);
    root->AddTest(TestSuiteOf<TLoggingCase>());
    // Switches off TestB of the second suite. It leaves no record, so TestC becomes the third and
    // not the fourth.
    root->Tests()[1]->Tests()[1]->SetEnabled(false);

    TTestResult result;
    TRecordListener listener(result);
    result.AddListener(&listener);
    root->Run(result);

    EXPECT_EQ(listener.seen, (std::vector<std::string>{"Outer.TStepsCase.TestBody 1/1 kept=1",
                                                       "TLoggingCase.TestA 0/0 kept=2",
                                                       "TLoggingCase.TestC 0/0 kept=3"}));
    ASSERT_EQ(result.Records().size(), 3u);
    // With one failure and one error in the same test, the error decides the outcome.
    EXPECT_EQ(result.Records()[0].Outcome(), TTestOutcome::Error);
    EXPECT_EQ(result.Records()[0].ClassPath(), "Outer.TStepsCase");
    EXPECT_EQ(result.Records()[0].Test, root->Tests()[0]->Tests()[0]->Tests()[0]);
    EXPECT_EQ(result.Records()[1].Outcome(), TTestOutcome::Passed);
    TDuration sum{};
    for (const TTestRecord& record : result.Records()) {
        EXPECT_GE(record.Duration.count(), 0);
        sum += record.Duration;
    }
    // Compared without tolerance: the total is the sum of the recorded durations and holds nothing
    // of the time between tests.
    EXPECT_EQ(sum, result.TotalDuration());
}

// Work a listener does between two tests, and where the framework lets it count.
class TSlowListener : public ITestListener {
public:
    enum class TWhere { AfterFirstTest, AfterFirstSuite };
    TSlowListener(TTestResult& result, bool quick, bool restarts, TWhere where)
        : result_(result)
        , quick_(quick)
        , restarts_(restarts)
        , where_(where) {}
    // Long against the near-empty tests around it, so a duration that includes this wait cannot be
    // mistaken for one that does not.
    static constexpr auto Wait = std::chrono::milliseconds(60);
    bool QuickBetweenTests() const override { return quick_; }
    void EndTest(const ITest&) override {
        // This check comes before the work below. In the call that does the work worked_ is still
        // false, so the time is taken at the following test's end and not at this one's. Once set
        // it stays, so later tests do not move it.
        if (worked_ && !nextEnded_) {
            nextEnded_ = std::chrono::steady_clock::now(); // after the next test's end reading
        }
        if (where_ == TWhere::AfterFirstTest && ++ended_ == 1) {
            Work();
        }
    }
    // The longest the test after the work can have taken if the work is not counted for
    // it: from the end of the work to a moment after that test ended.
    TDuration MostWithoutTheWork() const { return nextEnded_.value() - afterWork_; }
    void EndSuite(const ITest& suite) override {
        if (where_ == TWhere::AfterFirstSuite && suite.Name() == "First") {
            Work();
        }
    }

private:
    // The time is taken after the sleep but before the clock is restarted. The framework's start
    // reading for the next test therefore cannot be earlier than afterWork_, which makes the span
    // up to nextEnded_ a true upper bound.
    void Work() {
        std::this_thread::sleep_for(Wait);
        afterWork_ = std::chrono::steady_clock::now(); // before any reading that follows
        worked_ = true;
        if (restarts_) {
            result_.RestartClock();
        }
    }
    TTestResult& result_;
    bool quick_;
    bool restarts_;
    TWhere where_;
    int ended_ = 0;
    bool worked_ = false;
    std::chrono::steady_clock::time_point afterWork_;
    std::optional<std::chrono::steady_clock::time_point> nextEnded_;
};

// One clock reading serves the end of a test and the start of the next only where nothing
// but quick listeners ran between: a slow listener, a restart or a suite's end gives the
// next test a reading of its own.
TEST_F(Running, TheWorkBetweenTwoTestsCountsForTheSecondOnlyWhenTheirBoundaryIsShared) {
    using TWhere = TSlowListener::TWhere;
    struct Case {
        const char* name;
        bool quick;
        bool restarts;
        TWhere where;
        // Whether the 60 ms of work should appear in the duration of the test that follows it.
        bool counted;
    };
    const Case cases[] = {
        {"a listener that is not quick", false, false, TWhere::AfterFirstTest, false},
        {"a quick listener that restarts the clock", true, true, TWhere::AfterFirstTest, false},
        {"a quick listener at a suite's end", true, false, TWhere::AfterFirstSuite, false},
        {"a quick listener that says nothing", true, false, TWhere::AfterFirstTest, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // First (TestA, TestB, TestC), then Second (TestA, ...): the second test of the run
        // follows the first test; the fourth follows the first suite's end.
        auto root = std::make_shared<TTestSuite>("root");
        // Three tests in each suite put the first suite's end between the third and fourth
        // records, clear of the boundary after the first test.
        for (const char* name : {"First", "Second"}) {
            auto suite = std::make_shared<TTestSuite>(name);
            suite->AddTest(CreateTest<TLoggingCase>("TestA"));
            suite->AddTest(CreateTest<TLoggingCase>("TestB"));
            suite->AddTest(CreateTest<TLoggingCase>("TestC"));
            root->AddTest(suite);
        }
        TTestResult result;
        // Made anew for each case, since its counters and times describe a single run.
        TSlowListener listener(result, c.quick, c.restarts, c.where);
        result.AddListener(&listener);
        result.Run(*root);
        ASSERT_EQ(result.Records().size(), 6u);
        // Records count from zero, so the second test is index 1 and the fourth is index 3.
        const TDuration next = result.Records()[c.where == TWhere::AfterFirstTest ? 1 : 3].Duration;
        if (c.counted) {
            // With a shared boundary the second test starts at the first one's end reading, taken
            // before the listener slept, so the whole wait falls into its duration.
            EXPECT_GE(next, TSlowListener::Wait);
        } else {
            // Bounded by readings of our own, not by a time, so a busy machine cannot fail it.
            EXPECT_LE(next, listener.MostWithoutTheWork());
        }
    }
}

// A test whose body works inside a pause of its own clock, as a listener does that pictures
// the form a test closes, for each way of pausing.
enum class TPauseKind { None, Once, Nested };
TPauseKind pauseKind = TPauseKind::None;
TTestResult* pausedResult = nullptr;
TDuration pausedSpan{};

class TPausingCase : public TTestCase {
public:
    static constexpr auto Wait = std::chrono::milliseconds(40);
    void TestWorksInAPause() {
        std::optional<TTestClockPause> outer;
        std::optional<TTestClockPause> inner;
        if (pauseKind != TPauseKind::None) {
            outer.emplace(*pausedResult);
        }
        if (pauseKind == TPauseKind::Nested) {
            inner.emplace(*pausedResult);
        }
        const auto before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(Wait);
        pausedSpan = std::chrono::steady_clock::now() - before;
        inner.reset(); // the outer pause goes on: only its end resumes the clock
        if (pauseKind == TPauseKind::Nested) {
            std::this_thread::sleep_for(Wait);
            pausedSpan = std::chrono::steady_clock::now() - before;
        }
        Check(false, "still this test's failure");
    }
    void TestAfter() {}
    PUBLISHED_TESTS(TPausingCase, TTestCase, TestWorksInAPause, TestAfter)
};

// The span of a pause is left out of the running test's duration, and of nothing else: the
// test and the pause, both measured inside the run, add up to no more than the run, where
// without a pause the test takes the slept time. What the test records in a pause is its own.
TEST_F(Running, APauseOfTheTestsClockIsLeftOutOfThatTestsDurationAlone) {
    // Readings of the run's clock may lie this far outside steady_clock's around them.
    constexpr auto ClockSlack = std::chrono::microseconds(100);
    for (const TPauseKind kind : {TPauseKind::None, TPauseKind::Once, TPauseKind::Nested}) {
        SCOPED_TRACE(static_cast<int>(kind));
        pauseKind = kind;
        TTestResult result;
        pausedResult = &result;
        const ITestSuitePtr suite = TestSuiteOf<TPausingCase>();
        const auto before = std::chrono::steady_clock::now();
        result.Run(*suite);
        const TDuration whole = std::chrono::steady_clock::now() - before;
        ASSERT_EQ(result.Records().size(), 2u);
        const TDuration paused = result.Records()[0].Duration;
        EXPECT_EQ(result.Records()[0].FailureCount, 1u);
        if (kind == TPauseKind::None) {
            EXPECT_GE(paused + ClockSlack, pausedSpan);
        } else {
            EXPECT_LE(paused + pausedSpan + result.Records()[1].Duration, whole + ClockSlack);
        }
        EXPECT_EQ(result.TotalDuration(), paused + result.Records()[1].Duration);
    }
}

// The same on a clock the test moves itself, ten seconds a step, so that the spans are exact:
// work, an outer pause holding an inner one, work. Only the work counts, the whole outer
// pause left out, not merely the part after the inner one began.
std::chrono::steady_clock::time_point steppedNow{};

class TSteppedPausesCase : public TTestCase {
public:
    static constexpr auto Step = std::chrono::seconds(10);
    void TestPausesNested() {
        steppedNow += Step; // work
        std::optional<TTestClockPause> outer(std::in_place, *pausedResult);
        steppedNow += Step;
        std::optional<TTestClockPause> inner(std::in_place, *pausedResult);
        steppedNow += Step;
        inner.reset();
        steppedNow += Step;
        outer.reset();
        steppedNow += Step; // work
    }
    PUBLISHED_TESTS(TSteppedPausesCase, TTestCase, TestPausesNested)
};

TEST_F(Running, ANestedPauseLeavesTheOuterPausesWholeSpanOut) {
    steppedNow = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    ReplaceSteadyClock([] { return steppedNow; });
    TTestResult result;
    pausedResult = &result;
    result.Run(*TestSuiteOf<TSteppedPausesCase>());
    ReplaceSteadyClock(nullptr);
    ASSERT_EQ(result.Records().size(), 1u);
    // Where the processor's counter fills in between steady readings, a reading may lie up
    // to its short span (50 µs) past the step.
    const TDuration took = result.Records()[0].Duration;
    EXPECT_GE(took, 2 * TSteppedPausesCase::Step - std::chrono::milliseconds(1));
    EXPECT_LE(took, 2 * TSteppedPausesCase::Step + std::chrono::milliseconds(1));
}

// A run merged with nothing keeps each test once, its last record; a test run twice in one
// run (a suite that holds it twice) is the case that needs looking up, among thousands.
TEST_F(Running, AMergedResultHoldsEachTestsLastRecordOnce) {
    struct Case {
        const char* name;
        int tests;
        int twice; // the index of a test the suite holds again at its end, or -1
        // Records expected after the merge: one for each distinct test, whatever the number of
        // runs. One test held twice runs twice and keeps one.
        std::size_t kept;
        bool farApart = false; // tests far apart in memory: looked up another way
    };
    const Case cases[] = {
        {"one test twice", 1, 0, 1},
        {"thousands, each once", 3000, -1, 3000},
        {"thousands, the first twice", 3000, 0, 3000},
        {"thousands, one in the middle twice", 3000, 1500, 3000},
        {"far apart, each once", 40, -1, 40, true},
        {"far apart, the last twice", 40, 39, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto suite = std::make_shared<TTestSuite>("Suite");
        std::vector<ITestPtr> tests;
        // Keeps the blocks alive until the case is over; freed earlier, their memory could be used
        // for the next tests and bring them close together again.
        std::vector<std::vector<char>> between;
        for (int i = 0; i < c.tests; ++i) {
            if (c.farApart) {
                // Builds a vector of 65,536 bytes. When the outer vector grows it moves the inner
                // ones, and their storage stays where it was.
                between.emplace_back(64 * 1024); // on the heap between two tests
            }
            tests.push_back(CreateTest<TLoggingCase>("TestA"));
            suite->AddTest(tests.back());
        }
        if (c.twice >= 0) {
            // Adds the same instance, not an equal one: a test's identity is its object, and all
            // the tests here share the name TestA.
            suite->AddTest(tests[static_cast<std::size_t>(c.twice)]);
        }
        TTestResult run;
        run.Run(*suite);
        // An empty earlier result, so the merge has only this run's own duplicates to settle.
        const TTestResult none;
        const auto merged = MergedResult(none, run);
        ASSERT_EQ(merged->Records().size(), c.kept);
        EXPECT_EQ(merged->RunCount(), static_cast<int>(c.kept));
        // In run order, each test at its last run: a test run twice comes last.
        std::vector<ITestPtr> expected = tests;
        // With index 1500 of 3000 the run makes 3001 records. The merge drops the earlier one of
        // the pair, so the tests after 1500 move up by one place and test 1500 takes the last,
        // index 2999.
        if (c.twice >= 0) {
            expected.erase(expected.begin() + c.twice);
            expected.push_back(tests[static_cast<std::size_t>(c.twice)]);
        }
        for (std::size_t i = 0; i < c.kept; ++i) {
            ASSERT_EQ(merged->Records()[i].Test, expected[i]) << i;
            // Stops the test here, because the next line follows the pointer.
            ASSERT_NE(merged->Records()[i].Suites, nullptr);
            EXPECT_EQ(merged->Records()[i].Suites->Names, std::vector<std::string>{"Suite"});
        }
    }
}

// A re-run replaces the records of the tests it ran again, in the first run's order, and
// brings its failures along; the others keep theirs.
TEST_F(Running, AMergedResultTakesTheReRunsRecordsInTheFirstRunsPlaces) {
    const auto passes = CreateTest<TOutcomeCase>("TestPasses");
    const auto fails = CreateTest<TOutcomeCase>("TestFails");
    const auto after = CreateTest<TLoggingCase>("TestA");
    auto first = std::make_shared<TTestSuite>("First");
    for (const ITestPtr& test : std::initializer_list<ITestPtr>{passes, fails, after}) {
        first->AddTest(test);
    }
    auto again = std::make_shared<TTestSuite>("Again");
    // The same instance goes into both suites, which is how the merge knows it as the test that
    // ran before.
    again->AddTest(fails);
    TTestResult earlier;
    earlier.Run(*first);
    TTestResult later;
    later.Run(*again);

    const auto merged = MergedResult(earlier, later);
    ASSERT_EQ(merged->Records().size(), 3u);
    // Each record keeps the suites it ran in.
    const auto suiteOf = [&](std::size_t i) {
        return merged->Records()[i].Suites->Names.front();
    };
    EXPECT_EQ(merged->Records()[0].Test, passes);
    EXPECT_EQ(suiteOf(0), "First");
    EXPECT_EQ(merged->Records()[1].Test, fails);
    // The place is the first run's and the content the second's: index 1 as before, but with the
    // suite name of the re-run.
    EXPECT_EQ(suiteOf(1), "Again");
    EXPECT_EQ(merged->Records()[2].Test, after);
    EXPECT_EQ(suiteOf(2), "First");
    EXPECT_EQ(merged->Records()[1].Outcome(), TTestOutcome::Failed);
    // TestFails failed in both runs. One failure and not two shows that the earlier one left
    // together with the record it belonged to.
    ASSERT_EQ(merged->FailureCount(), 1);
    EXPECT_EQ(merged->Failures()[0].FailedTest, fails);
}

// A run and a re-run of some of its tests: each test once, at its latest record (the re-run's
// where it ran again), in the first run's order with the re-run's new tests last; stopped
// when either run was. A test the first run ran twice is still once.
TEST_F(Running, AMergeHoldsEachTestOnceInTheFirstRunsOrderAndKeepsAStop) {
    std::vector<ITestPtr> tests;
    for (int i = 0; i < 20; ++i) {
        tests.push_back(CreateTest<TLoggingCase>("TestA"));
    }
    // A run of the tests at `indexes` in a suite named `name`, stopped after it when asked.
    const auto runOf = [&](const char* name, const std::vector<int>& indexes, bool stopped) {
        auto suite = std::make_shared<TTestSuite>(name);
        for (const int i : indexes) {
            suite->AddTest(tests[static_cast<std::size_t>(i)]);
        }
        auto result = std::make_unique<TTestResult>();
        result->Run(*suite);
        if (stopped) {
            result->Stop();
            result->Run(*suite); // stops before its first test: the records stay
        }
        return result;
    };
    const auto range = [](int from, int to) {
        std::vector<int> indexes;
        for (int i = from; i < to; ++i) {
            indexes.push_back(i);
        }
        return indexes;
    };
    struct Case {
        const char* Name;
        std::vector<int> Earlier;
        std::vector<int> Later;
        bool EarlierStopped;
        bool LaterStopped;
        std::vector<std::pair<int, const char*>> Merged; // each test and the run it is from
    };
    std::vector<std::pair<int, const char*>> twentySixteen;
    for (int i = 0; i < 20; ++i) {
        twentySixteen.emplace_back(i, i < 16 ? "Later" : "Earlier");
    }
    const Case cases[] = {
        {"twenty, sixteen of them again", range(0, 20), range(0, 16), false, false, twentySixteen},
        {"a test the first run ran twice, again",
         {0, 1, 0},
         {0},
         false,
         false,
         {{0, "Later"}, {1, "Earlier"}}},
        {"a new test in the re-run",
         {0, 1},
         {2, 1},
         false,
         false,
         {{0, "Earlier"}, {1, "Later"}, {2, "Later"}}},
        {"the first run stopped",
         {0, 1, 2},
         {1},
         true,
         false,
         {{0, "Earlier"}, {1, "Later"}, {2, "Earlier"}}},
        {"the re-run stopped",
         {0, 1, 2},
         {1},
         false,
         true,
         {{0, "Earlier"}, {1, "Later"}, {2, "Earlier"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto earlier = runOf("Earlier", c.Earlier, c.EarlierStopped);
        const auto later = runOf("Later", c.Later, c.LaterStopped);
        ASSERT_EQ(earlier->WasStopped(), c.EarlierStopped);
        const auto merged = MergedResult(*earlier, *later);
        std::vector<std::pair<int, const char*>> got;
        for (const TTestRecord& record : merged->Records()) {
            const auto found = std::find(tests.begin(), tests.end(), record.Test);
            ASSERT_NE(found, tests.end());
            ASSERT_NE(record.Suites, nullptr);
            got.emplace_back(static_cast<int>(found - tests.begin()),
                             record.Suites->Names.front() == "Later" ? "Later" : "Earlier");
        }
        EXPECT_EQ(got.size(), c.Merged.size());
        for (std::size_t i = 0; i < std::min(got.size(), c.Merged.size()); ++i) {
            EXPECT_EQ(got[i].first, c.Merged[i].first) << i;
            EXPECT_STREQ(got[i].second, c.Merged[i].second) << i;
        }
        EXPECT_EQ(merged->RunCount(), static_cast<int>(c.Merged.size()));
        TDuration sum{};
        for (const TTestRecord& record : merged->Records()) {
            sum += record.Duration;
        }
        EXPECT_EQ(merged->TotalDuration(), sum) << "the time of the records it holds";
        EXPECT_EQ(merged->WasStopped(), c.EarlierStopped || c.LaterStopped);
    }
}

// Each record brings its own failures and errors along, however the two kinds lie mixed in
// the run: an error first, then two failures, the passing test re-run.
TEST_F(Running, AMergeBringsEachRecordsOwnFailuresAndErrors) {
    const auto error = CreateTest<TOutcomeCase>("TestStandardError");
    const auto firstFailure = CreateTest<TOutcomeCase>("TestFails");
    const auto secondFailure = CreateTest<TOutcomeCase>("TestFails");
    const auto passes = CreateTest<TOutcomeCase>("TestPasses");
    auto first = std::make_shared<TTestSuite>("First");
    for (const ITestPtr& test :
         std::initializer_list<ITestPtr>{error, firstFailure, secondFailure, passes}) {
        first->AddTest(test);
    }
    auto again = std::make_shared<TTestSuite>("Again");
    again->AddTest(passes);
    TTestResult earlier;
    earlier.Run(*first);
    TTestResult later;
    later.Run(*again);
    const auto merged = MergedResult(earlier, later);
    ASSERT_EQ(merged->FailureCount(), 2);
    EXPECT_EQ(merged->Failures()[0].FailedTest, firstFailure);
    EXPECT_EQ(merged->Failures()[1].FailedTest, secondFailure);
    ASSERT_EQ(merged->ErrorCount(), 1);
    EXPECT_EQ(merged->Errors()[0].FailedTest, error);
}

// The window keeps a run's own result where a merge would only copy it; wherever the merge
// changes something (an earlier result, a stop, a test run twice) it merges.
TEST_F(Running, ASharedMergedResultIsTheRunItselfOnlyWhereMergingWouldCopyIt) {
    const auto first = CreateTest<TLoggingCase>("TestA");
    const auto second = CreateTest<TLoggingCase>("TestA");
    auto once = std::make_shared<TTestSuite>("Once");
    once->AddTest(first);
    once->AddTest(second);
    auto twice = std::make_shared<TTestSuite>("Twice");
    twice->AddTest(first);
    twice->AddTest(second);
    twice->AddTest(first);
    const TTestResult none;
    TTestResult stopped;
    // Stopped before it runs, so it has no records at all and yet counts as stopped. That isolates
    // the stop as the one thing a merge could carry over.
    stopped.Stop();
    stopped.Run(*once);
    ASSERT_TRUE(stopped.WasStopped());
    ASSERT_TRUE(stopped.Records().empty());
    TTestResult earlier;
    earlier.Run(*once);
    struct Case {
        const char* name;
        // The table holds references, so the results and suite pointers it names must outlive it.
        const TTestResult& earlier;
        const ITestPtr& suite;
        // Whether the very object passed in should come back, as opposed to a new merged one.
        bool shared;
        std::size_t records;
        bool wasStopped;
    };
    const ITestPtr onceSuite = once;
    const ITestPtr twiceSuite = twice;
    const Case cases[] = {
        {"nothing earlier, each test once", none, onceSuite, true, 2, false},
        {"nothing earlier, a test twice", none, twiceSuite, false, 2, false},
        {"an earlier result", earlier, onceSuite, false, 2, false},
        {"an earlier stopped one", stopped, onceSuite, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made as a shared pointer because the function may hand this same object back as its
        // answer.
        auto later = std::make_shared<TTestResult>();
        later->Run(*c.suite);
        const auto merged = SharedMergedResult(c.earlier, later);
        // Compares pointers, not contents: a merged copy with equal records would still count as
        // different.
        EXPECT_EQ(merged == later, c.shared);
        ASSERT_EQ(merged->Records().size(), c.records);
        // The suite Twice runs first, second, first. Its merge drops the earliest record and
        // leaves second, first, so the last one belongs to first; in the other cases the order is
        // first, second.
        EXPECT_EQ(merged->Records().back().Test, c.suite == twiceSuite ? first : second);
        // A stop in the earlier run survives the merge even though the later run went through to
        // its end.
        EXPECT_EQ(merged->WasStopped(), c.wasStopped);
    }
}

// Does nothing and logs nothing, so a very large run costs little beyond the framework's own
// records.
class TQuietCase : public TTestCase {
public:
    void TestNothing() {}
    PUBLISHED_TESTS(TQuietCase, TTestCase, TestNothing)
};

// A run large enough for its records to take a block of memory of their own keeps every
// record, and one test among them recorded twice is still found.
TEST_F(Running, ALargeRunKeepsEveryRecordAndFindsATestRecordedTwice) {
    constexpr int Count = 60'000; // records of more than 2 MiB
    auto suite = std::make_shared<TTestSuite>("Many");
    for (int i = 0; i < Count; ++i) {
        suite->AddTest(CreateTest<TQuietCase>("TestNothing"));
    }
    auto result = std::make_shared<TTestResult>();
    result->Run(*suite);
    ASSERT_EQ(result->Records().size(), static_cast<std::size_t>(Count));
    TDuration sum{};
    for (int i = 0; i < Count; ++i) {
        // An ASSERT, so that one misplaced record ends the loop instead of reporting thousands of
        // followers.
        ASSERT_EQ(result->Records()[i].Test, suite->Tests()[i]) << i;
        sum += result->Records()[i].Duration;
    }
    EXPECT_EQ(sum, result->TotalDuration());
    const TTestResult none;
    // No test occurs twice, so the run itself has to come back and not a copy of its 60,000
    // records.
    EXPECT_EQ(SharedMergedResult(none, result), result);

    // Adds the test at index 30,000 a second time: the next run makes 60,001 records, and exactly
    // one has to go in the merge.
    suite->AddTest(suite->Tests()[Count / 2]);
    auto twice = std::make_shared<TTestResult>();
    twice->Run(*suite);
    const auto merged = SharedMergedResult(none, twice);
    EXPECT_NE(merged, twice);
    EXPECT_EQ(merged->Records().size(), static_cast<std::size_t>(Count));
}

TEST_F(Running, CheckMessageIsCutTo255BytesWithoutSplittingACharacter) {
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80"; // 4 bytes
    struct Case {
        std::string message;
        std::string expected;
    };
    // The limit is in bytes and a character is kept whole or dropped whole. 252 + 3 = 255 fits,
    // while 253 + 3 = 256 does not, so the euro sign goes and 253 bytes stay. The same holds with
    // four bytes: 251 + 4 fits and 252 + 4 is cut back to 252.
    const Case cases[] = {
        {"", ""},
        {std::string(255, 'x'), std::string(255, 'x')},
        {std::string(256, 'x'), std::string(255, 'x')},
        {std::string(1000, 'x'), std::string(255, 'x')},
        {std::string(252, 'x') + euro, std::string(252, 'x') + euro},
        {std::string(253, 'x') + euro, std::string(253, 'x')},
        {std::string(254, 'x') + euro + "tail", std::string(254, 'x')},
        {std::string(252, 'x') + smile, std::string(252, 'x')},
        {std::string(251, 'x') + smile + "y", std::string(251, 'x') + smile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        // Must come before the run, as the test reads the global when it executes.
        longMessage = c.message;
        const auto test = CreateTest<TLongMessageCase>("TestLongMessage");
        TTestResult result;
        test->Run(result);
        ASSERT_EQ(result.FailureCount(), 1);
        EXPECT_EQ(result.Failures()[0].Message, c.expected);
    }
}

TEST(CheckOperation, RaisesOnlyOnAFalseCondition) {
    const auto test = CreateTest<TOutcomeCase>("TestPasses");
    EXPECT_NO_THROW(test->Check(true, "unused"));
    std::uint_least32_t checkLine = 0;
    // Catches by hand instead of using EXPECT_THROW because the exception's contents are checked
    // as well. The place it carries is the caller's line, not one inside Check.
    try {
        // clang-format off
        checkLine = __LINE__; test->Check(false, "the message");
        // clang-format on
        FAIL() << "a false condition must raise";
    } catch (const ETestFailure& failure) {
        EXPECT_STREQ(failure.what(), "the message");
        EXPECT_EQ(failure.Message(), "the message");
        EXPECT_EQ(failure.Where().line(), checkLine);
    }
}

TEST_F(Running, SetUpAndTearDownFaultsAreRecorded) {
    struct Case {
        const char* description;
        // The fault each step raises, in the order in which the steps run.
        TStepFault setUp, body, tearDown;
        std::vector<std::string> expectedCalls;
        std::vector<std::string> expectedEvents; // between StartTest and EndTest
    };
    const Case cases[] = {
        {"all pass",
         TStepFault::None,
         TStepFault::None,
         TStepFault::None,
         {"SetUp", "Body", "TearDown"},
         {"Success TestBody"}},
        {"set-up error skips the body, tear-down still runs",
         TStepFault::Error,
         TStepFault::None,
         TStepFault::None,
         {"SetUp", "TearDown"},
         {"Error TestBody"}},
        {"set-up failure is a failure",
         TStepFault::Failure,
         TStepFault::None,
         TStepFault::None,
         {"SetUp", "TearDown"},
         {"Failure TestBody"}},
        {"tear-down error after a passing body is an error",
         TStepFault::None,
         TStepFault::None,
         TStepFault::Error,
         {"SetUp", "Body", "TearDown"},
         {"Error TestBody"}},
        {"a failing body and a tear-down error are both recorded",
         TStepFault::None,
         TStepFault::Failure,
         TStepFault::Error,
         {"SetUp", "Body", "TearDown"},
         {"Failure TestBody", "Error TestBody"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The fixture clears the log once for the whole test, so each round has to do it again or
        // it would see the steps of the round before.
        calls.clear();
        setUpFault = c.setUp;
        bodyFault = c.body;
        tearDownFault = c.tearDown;

        const auto test = CreateTest<TStepsCase>("TestBody");
        TTestResult result;
        TRecordingListener listener;
        result.AddListener(&listener);
        test->Run(result);

        EXPECT_EQ(calls, c.expectedCalls);
        // The table lists only the events in the middle; the start and end are the same in all
        // cases, also when set-up failed.
        std::vector<std::string> expectedEvents{"StartTest TestBody"};
        expectedEvents.insert(expectedEvents.end(), c.expectedEvents.begin(),
                              c.expectedEvents.end());
        expectedEvents.push_back("EndTest TestBody");
        EXPECT_EQ(listener.events, expectedEvents);
        // One run, even where the body's failure and the tear-down's error make two entries for
        // the same test.
        EXPECT_EQ(result.RunCount(), 1);
    }
}

TEST_F(Running, DisabledTestsAndEverythingUnderADisabledSuiteAreSkipped) {
    // root: [inner: TestA TestB TestC] [disabled: TestA TestB TestC] TestC(disabled)
    auto root = std::make_shared<TTestSuite>("root");
    const ITestSuitePtr inner = TestSuiteOf<TLoggingCase>();
    const ITestSuitePtr disabled = TestSuiteOf<TLoggingCase>();
    // A test added straight to the root, to cover switching off a single test outside any inner
    // suite.
    const auto loose = CreateTest<TLoggingCase>("TestC");
    root->AddTest(inner);
    root->AddTest(disabled);
    root->AddTest(loose);
    inner->Tests()[1]->SetEnabled(false);
    disabled->SetEnabled(false);
    loose->SetEnabled(false);

    // Counting ignores the switches: 3 + 3 + 1 = 7. Counting enabled tests leaves TestA and TestC
    // of the inner suite, so 2.
    EXPECT_EQ(root->CountTestCases(), 7);
    EXPECT_EQ(root->CountEnabledTestCases(), 2);
    // Its three tests are still enabled themselves; the suite's own switch is enough to make the
    // count zero.
    EXPECT_EQ(disabled->CountEnabledTestCases(), 0);
    EXPECT_EQ(loose->CountEnabledTestCases(), 0);

    TTestResult result;
    TRecordingListener listener;
    result.AddListener(&listener);
    root->Run(result);

    EXPECT_EQ(calls, (std::vector<std::string>{"TestA", "TestC"}));
    EXPECT_EQ(result.RunCount(), 2);
    // Leaving out disabled tests is not a stop: the run still reached its end.
    EXPECT_FALSE(result.WasStopped());
    for (const std::string& event : listener.events) {
        // A test that is skipped causes no event at all, not even a StartTest.
        EXPECT_EQ(event.find("TestB"), std::string::npos) << event;
    }

    // Run directly, a disabled test does nothing either.
    TTestResult direct;
    loose->Run(direct);
    EXPECT_EQ(direct.RunCount(), 0);
}

// A listener that acts on only some of each test's events.
class TChoosingListener : public TRecordingListener {
public:
    // The argument is a set of bits, one for each kind of per-test event; 0 asks for none.
    explicit TChoosingListener(unsigned testEvents)
        : testEvents_(testEvents) {}
    void TestFinished(const TTestRecord& record) override {
        events.push_back("Finished " + record.Test->Name());
    }
    unsigned TestEvents() const override { return testEvents_; }

private:
    unsigned testEvents_;
};

// A listener is told the events of each test it asks for and every other event, each
// listener in the order of adding, also after another one was removed.
TEST_F(Running, AListenerHearsOnlyThePerTestEventsItAsksForAndEveryOtherEvent) {
    auto root = std::make_shared<TTestSuite>("root");
    const ITestSuitePtr suite = TestSuiteOf<TOutcomeCase>();
    root->AddTest(suite);
    // Leaves TestPasses and TestFails on, so the run has one success and one failure.
    for (std::size_t i = 2; i < suite->Tests().size(); ++i) {
        suite->Tests()[i]->SetEnabled(false);
    }
    using Events = std::vector<std::string>;
    const Events framing = {"StartRun root tests=2", "StartSuite root", "StartSuite TOutcomeCase"};
    const Events ending = {"EndSuite TOutcomeCase", "EndSuite root", "EndRun run=2 records=2"};
    // Puts the events shared by all listeners around the ones that differ, so each expectation
    // below shows only what the choice of bits changes.
    const auto framed = [&](const Events& middle) {
        Events all = framing;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), ending.begin(), ending.end());
        return all;
    };
    // Asks for everything, so its empty list later is due to the removal and not to its choice.
    TChoosingListener removed(AllTestEvents);
    TChoosingListener all(AllTestEvents);
    TChoosingListener finished(TestFinishedEvent);
    TChoosingListener none(0);
    TChoosingListener ends(StartTestEvent | EndTestEvent);
    TTestResult result;
    for (ITestListener* listener : {&removed, &all, &finished, &none, &ends}) {
        result.AddListener(listener);
    }
    // Takes out the first of five, which moves the remaining ones up. Their choices have to move
    // with them, or a listener would get the events of its neighbour.
    result.RemoveListener(&removed);
    result.Run(*root);
    EXPECT_TRUE(removed.events.empty());
    EXPECT_EQ(all.events,
              framed({"StartTest TestPasses", "Success TestPasses", "Finished TestPasses",
                      "EndTest TestPasses", "StartTest TestFails", "Failure TestFails",
                      "Finished TestFails", "EndTest TestFails"}));
    EXPECT_EQ(finished.events,
              framed({"Finished TestPasses", "Failure TestFails", "Finished TestFails"}));
    // Failures are outside the choice: a listener that asks for no per-test events still hears
    // them, together with the run and suite events.
    EXPECT_EQ(none.events, framed({"Failure TestFails"}));
    EXPECT_EQ(ends.events,
              framed({"StartTest TestPasses", "EndTest TestPasses", "StartTest TestFails",
                      "Failure TestFails", "EndTest TestFails"}));
}

TEST_F(Running, ListenersHearEveryStepInOrderWithCountersAlreadyUpdated) {
    auto root = std::make_shared<TTestSuite>("root");
    const ITestSuitePtr suite = TestSuiteOf<TOutcomeCase>();
    root->AddTest(suite);
    // Keeps the first three tests on: one pass, one failure and one error, so each counter changes
    // at a different step.
    for (std::size_t i = 3; i < suite->Tests().size(); ++i) {
        suite->Tests()[i]->SetEnabled(false);
    }

    TTestResult result;
    TRecordingListener first(&result);
    TRecordingListener second;
    TRecordingListener removed;
    result.AddListener(&first);
    result.AddListener(&removed);
    result.AddListener(&second);
    result.RemoveListener(&removed);
    // Run on the suite itself, not on the result, so the list expected below has no StartRun and
    // EndRun.
    root->Run(result);

    const std::vector<std::string> expected{
        "StartSuite root",
        "StartSuite TOutcomeCase",
        "StartTest TestPasses",
        "Success TestPasses",
        "EndTest TestPasses run=1 failures=0 errors=0",
        "StartTest TestFails",
        "Failure TestFails",
        "EndTest TestFails run=2 failures=1 errors=0",
        "StartTest TestStandardError",
        "Error TestStandardError",
        "EndTest TestStandardError run=3 failures=1 errors=1",
        "EndSuite TOutcomeCase",
        "EndSuite root",
    };
    EXPECT_EQ(first.events, expected);
    // This listener was given no result, so its EndTest texts lack the counters and only the
    // number of events can be compared.
    EXPECT_EQ(second.events.size(), expected.size());
    EXPECT_TRUE(removed.events.empty());
}

// Choosing tests for one run (a filter, a shard, the window's boxes) must not consume the
// tree: the plan decides this run, and the tests' own Enabled decides the next.
TEST_F(Running, APlanRunsExactlyItsTestsAndLeavesEachTestsOwnStateAlone) {
    // root: [first: TestA TestB TestC] [second: TestA TestB(disabled) TestC] [empty]
    auto root = std::make_shared<TTestSuite>("root");
    const ITestSuitePtr first = TestSuiteOf<TLoggingCase>();
    const ITestSuitePtr second = TestSuiteOf<TLoggingCase>();
    const auto empty = std::make_shared<TTestSuite>("empty");
    root->AddTest(first);
    root->AddTest(second);
    root->AddTest(empty);
    second->Tests()[1]->SetEnabled(false);
    // A plan is told the whole way from the root down to the test, so that it knows which suites
    // must be entered. The pointers are plain ones, so the tree has to outlive the plan.
    const auto chain = [&](const ITestSuitePtr& suite, std::size_t i) {
        return std::vector<const ITest*>{root.get(), suite.get(), suite->Tests()[i].get()};
    };

    TRunPlan plan;
    plan.Add(chain(second, 2));
    plan.Add(chain(first, 1));
    plan.Add(chain(second, 1)); // the plan decides, even for a test disabled on its own
    EXPECT_EQ(plan.TestCount(), 3);
    // No chain passed through this suite, so the plan leaves it out.
    EXPECT_FALSE(plan.Includes(*empty));

    TTestResult result;
    TRecordingListener listener;
    result.AddListener(&listener);
    result.Run(*root, &plan);
    // In the tree's order, whatever the order of adding; suites with nothing planned are
    // not entered.
    EXPECT_EQ(calls, (std::vector<std::string>{"TestB", "TestB", "TestC"}));
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "StartSuite root"), 1);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "StartSuite empty"), 0);
    EXPECT_EQ(listener.events.front(), "StartRun root tests=3");
    EXPECT_EQ(listener.events.back(), "EndRun run=3 records=3");

    for (const ITestSuitePtr& suite : {first, second}) {
        EXPECT_TRUE(suite->Enabled());
        for (std::size_t i = 0; i < 3; ++i) {
            // True for all but index 1 of the second suite, which was switched off by hand. The
            // plan ran that test and still left its switch off.
            EXPECT_EQ(suite->Tests()[i]->Enabled(), suite != second || i != 1) << i;
        }
    }
    // The next run without a plan runs what the tests themselves say.
    calls.clear();
    TTestResult next;
    next.Run(*root);
    // All three tests of the first suite and two of the second, whose TestB is off again without a
    // plan.
    EXPECT_EQ(next.RunCount(), 5);
    // An empty plan runs nothing, and still is a run.
    TTestResult none;
    TRecordingListener noneListener;
    none.AddListener(&noneListener);
    const TRunPlan nothing;
    // An empty plan is not the same as no plan: this runs nothing, while the call above without
    // one ran five tests.
    none.Run(*root, &nothing);
    EXPECT_EQ(noneListener.events,
              (std::vector<std::string>{"StartRun root tests=0", "EndRun run=0 records=0"}));
}

// A plan answers quickest in the order it was made; made in any other order, or used for a
// second run, it must answer the same.
TEST_F(Running, APlanRunsTheSameTestsWhateverTheOrderItWasMadeInAndRunAgain) {
    // root: [first: TestA TestB TestC] [second: TestA TestB TestC]; the plan skips some.
    auto root = std::make_shared<TTestSuite>("root");
    const ITestSuitePtr first = TestSuiteOf<TLoggingCase>();
    const ITestSuitePtr second = TestSuiteOf<TLoggingCase>();
    root->AddTest(first);
    root->AddTest(second);
    // One chain for each planned test, in the tree's order, so that the loop below can add them
    // forwards or backwards.
    std::vector<std::vector<const ITest*>> chains;
    for (const auto& [suite, i] :
         {std::pair{first, 0}, std::pair{first, 2}, std::pair{second, 1}}) {
        chains.push_back(
            {root.get(), suite.get(), suite->Tests()[static_cast<std::size_t>(i)].get()});
    }
    const std::vector<std::string> expected{"TestA", "TestC", "TestB"};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "made in reverse" : "made in the tree's order");
        TRunPlan plan;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            // Reversed, the indexes go 2, 1, 0.
            plan.Add(chains[reversed ? chains.size() - 1 - i : i]);
        }
        // Both runs use the same plan object, so a position it may have kept from the first run
        // must not disturb the second.
        for (const char* run : {"first run", "second run"}) {
            SCOPED_TRACE(run);
            calls.clear();
            TTestResult result;
            result.Run(*root, &plan);
            EXPECT_EQ(calls, expected);
            ASSERT_EQ(result.Records().size(), 3u);
            // The names alone do not say which suite a test came from; this checks the instance.
            EXPECT_EQ(result.Records()[2].Test, second->Tests()[1]);
        }
    }
}

TEST_F(Running, EveryListenerHearsTheRunEndWithTheResultCompleteEvenWhenStopped) {
    auto root = std::make_shared<TTestSuite>("root");
    root->AddTest(TestSuiteOf<TLoggingCase>());
    TTestResult result;
    TRecordingListener stopper;
    stopper.stopTarget = &result;
    stopper.stopAfter = "TestA";
    TRecordingListener other;
    result.AddListener(&stopper);
    result.AddListener(&other);
    result.Run(*root);
    // The other listener is told after the stopper has asked for the stop, and both still hear the
    // same complete ending.
    for (const TRecordingListener* listener : {&stopper, &other}) {
        EXPECT_EQ(listener->events.front(), "StartRun root tests=3");
        EXPECT_EQ(listener->events.back(), "EndRun run=1 records=1 stopped");
        // A suite that was entered is closed before the run's end is told, also when its remaining
        // tests were dropped.
        EXPECT_EQ(listener->events[listener->events.size() - 2], "EndSuite root");
    }
}

TEST(TestDefinition, ASuiteIsNeverATestNotEvenAnEmptyOne) {
    const auto empty = std::make_shared<TTestSuite>("empty");
    const ITestSuitePtr full = TestSuiteOf<TLoggingCase>();
    EXPECT_FALSE(IsTestCase(*empty));
    EXPECT_FALSE(IsTestCase(*full));
    EXPECT_TRUE(IsTestCase(*full->Tests()[0]));
    auto root = std::make_shared<TTestSuite>("root");
    root->AddTest(empty);
    root->AddTest(full);
    // The empty suite adds nothing to either count; all three come from the full one.
    EXPECT_EQ(root->CountTestCases(), 3);
    EXPECT_EQ(root->CountEnabledTestCases(), 3);
}

// A leaf of a kind of its own: a test case, though no TTestCase.
class TOwnKindLeaf : public ITest {
public:
    const std::string& Name() const override { return name_; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    const std::vector<ITestPtr>& Tests() const override { return none_; }
    int CountTestCases() const override { return 1; }
    int CountEnabledTestCases() const override { return 1; }
    void Run(TTestResult&) override {}

private:
    std::string name_ = "own";
    std::vector<ITestPtr> none_;
};

class TOwnKindSuite : public TTestSuite {
public:
    TOwnKindSuite()
        : TTestSuite("ownSuite") {}
};

// Each answer is the test's own, whichever tests of which classes were asked before it.
TEST(TestDefinition, WhetherATestIsATestCaseDoesNotHangOnTheTestAskedBefore) {
    const auto emptySuite = std::make_shared<TTestSuite>("empty");
    const auto ownSuite = std::make_shared<TOwnKindSuite>();
    const ITestSuitePtr full = TestSuiteOf<TLoggingCase>();
    const auto ownLeaf = std::make_shared<TOwnKindLeaf>();
    const std::vector<std::pair<const ITest*, bool>> asked = {
        {emptySuite.get(), false}, {full->Tests()[0].get(), true}, {emptySuite.get(), false},
        {ownLeaf.get(), true},     {ownSuite.get(), false},        {ownSuite.get(), false},
        {full.get(), false},       {full->Tests()[1].get(), true}, {ownLeaf.get(), true},
        {emptySuite.get(), false},
    };
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(IsTestCase(*asked[i].first), asked[i].second)
                << "round " << round << ", question " << i;
        }
    }
}

TEST_F(Running, StopEndsTheRunBeforeTheNextTestAcrossNestedSuites) {
    auto root = std::make_shared<TTestSuite>("root");
    root->AddTest(TestSuiteOf<TLoggingCase>());
    root->AddTest(TestSuiteOf<TLoggingCase>());

    TTestResult result;
    TRecordingListener listener;
    listener.stopTarget = &result;
    listener.stopAfter = "TestB";
    result.AddListener(&listener);
    root->Run(result);

    // TestC of the first suite and the whole second suite are left out, so one stop reaches beyond
    // the suite in which it was asked for.
    EXPECT_EQ(calls, (std::vector<std::string>{"TestA", "TestB"}));
    EXPECT_EQ(result.RunCount(), 2);
    EXPECT_TRUE(result.ShouldStop());
    EXPECT_TRUE(result.WasStopped());
    // Both suites that were entered are closed again.
    EXPECT_EQ(listener.events.back(), "EndSuite root");
}

TEST_F(Running, StopDuringTheLastTestLetsTheRunEndNormally) {
    const ITestSuitePtr suite = TestSuiteOf<TLoggingCase>();
    TTestResult result;
    TRecordingListener listener;
    listener.stopTarget = &result;
    listener.stopAfter = "TestC";
    result.AddListener(&listener);
    suite->Run(result);

    EXPECT_EQ(result.RunCount(), 3);
    EXPECT_TRUE(result.ShouldStop());
    // ShouldStop says that a stop was asked for, WasStopped that it kept a test from running.
    // After the last test nothing was left to drop, so the two differ.
    EXPECT_FALSE(result.WasStopped());
}

TEST_F(Running, StoppedResultRunsNothingMore) {
    const ITestSuitePtr suite = TestSuiteOf<TLoggingCase>();
    TTestResult result;
    // A stop stays in force: asked for before the run, it is not cleared by starting one.
    result.Stop();
    suite->Run(result);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(result.RunCount(), 0);
    EXPECT_TRUE(result.WasStopped());
}

TEST_F(Running, SameInstancesRunAgainIntoAFreshResult) {
    const ITestSuitePtr suite = TestSuiteOf<TOutcomeCase>();
    // The counts match in both rounds because they belong to the result; the test instances carry
    // nothing over from one run to the next.
    for (int run = 0; run < 2; ++run) {
        TTestResult result;
        suite->Run(result);
        EXPECT_EQ(result.RunCount(), 6);
        EXPECT_EQ(result.FailureCount(), 1);
        EXPECT_EQ(result.ErrorCount(), 3);
    }
}

TEST_F(Running, FailureRecordOfATestNotHeldBySharedPointerHasNoTestButItsName) {
    struct TStackCase : TTestCase {
        // Overriding RunTest gives the case its body directly, so it needs no published method and
        // no name.
        void RunTest() override { Fail("on the stack"); }
    } test;
    TTestResult result;
    test.Run(result);
    ASSERT_EQ(result.FailureCount(), 1);
    // The object lives on the stack with no shared pointer owning it, so the record cannot hold
    // one and leaves the field null.
    EXPECT_EQ(result.Failures()[0].FailedTest, nullptr);
    EXPECT_EQ(result.Failures()[0].Message, "on the stack");
}

TEST_F(Running, ReportedExceptionHoldingAFailureCountsAsAFailure) {
    const auto test = CreateTest<TLoggingCase>("TestA");
    TTestResult result;
    // The type inside the exception pointer decides the list: a test failure goes to the failures
    // although it came in through AddError, and anything else goes to the errors.
    result.AddError(*test, std::make_exception_ptr(ETestFailure("reported")));
    result.AddError(*test, std::make_exception_ptr(std::out_of_range("index")));
    ASSERT_EQ(result.FailureCount(), 1);
    EXPECT_EQ(result.Failures()[0].Message, "reported");
    ASSERT_EQ(result.ErrorCount(), 1);
    EXPECT_EQ(result.Errors()[0].ExceptionClass, "std::out_of_range");
}

TEST_F(Running, UnboundTestCaseIsAnError) {
    // Publishes no test and does not override RunTest, so running it has no body to call. That is
    // reported as an error of the test and does not escape from Run.
    struct TUnboundCase : TTestCase {};
    const auto test = std::make_shared<TUnboundCase>();
    TTestResult result;
    test->Run(result);
    ASSERT_EQ(result.ErrorCount(), 1);
    EXPECT_EQ(result.Errors()[0].ExceptionClass, "sys::EInvalidOperation");
}

// The result that TPicturedCase's test records into while it runs, as a picture that
// differs from its reference does through the run's listener.
TTestResult* recordingInto = nullptr;

class TPicturedCase : public TTestCase {
public:
    void TestDiffers() {
        // Records the failure and then returns normally, so the framework sees no exception and
        // has to notice the new entry by itself. The empty braces pass no particular place for it.
        recordingInto->AddFailure(*this, ETestFailure("differs from its reference", {}));
    }
    void TestPasses() {}
    PUBLISHED_TESTS(TPicturedCase, TTestCase, TestDiffers, TestPasses)
};

// A failure recorded while a test runs, not thrown from it: that test is a failure, and no
// listener is told it passed.
TEST_F(Running, ATestWithAFailureRecordedWhileItRanIsNoSuccess) {
    const ITestSuitePtr suite = TestSuiteOf<TPicturedCase>();
    TTestResult result;
    TRecordingListener recording;
    result.AddListener(&recording);
    // Must be set before the run, since the test uses the pointer without a check. It is reset
    // afterwards because the result is local and the global would otherwise outlive it.
    recordingInto = &result;
    suite->Run(result);
    recordingInto = nullptr;

    const auto& events = recording.events;
    EXPECT_NE(std::find(events.begin(), events.end(), "Failure TestDiffers"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "Success TestDiffers"), events.end());
    // The next test that passes is still told so.
    EXPECT_NE(std::find(events.begin(), events.end(), "Success TestPasses"), events.end());
    // Counted once: finding the recorded failure takes away the success and adds no second
    // failure.
    EXPECT_EQ(result.FailureCount(), 1);
}

} // namespace
