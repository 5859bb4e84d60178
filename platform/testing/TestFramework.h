#pragma once

// The unit-test framework: tests and suites, test cases built from their published
// methods, the process-wide registry of tests and the result object of a run.
//
// Everything runs on one thread. A run is synchronous: ITest::Run returns when the last
// test has finished or the run was stopped.

#include "platform/system/LargeBlocks.h"
#include "platform/system/ModulePath.h"
#include "platform/system/Runtime.h"
#include "platform/system/SourceLocation.h"
#include "platform/system/SysUtils.h"
#include "platform/testing/RunClock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace TestFramework {

class ITest;
class ITestSuite;

// A place in the source: the file relative to the source tree, and the line; an empty File
// when unknown. Plain values, so that constant tables in headers can hold them.
struct TSourcePlace {
    std::string_view File;
    std::uint_least32_t Line = 0;
};
class TTestResult;
using ITestPtr = std::shared_ptr<ITest>;
using ITestSuitePtr = std::shared_ptr<ITestSuite>;

// The longest check message, in bytes; longer text is cut without splitting a UTF-8
// sequence. Test names share the limit (sys::MaxTestNameLength).
inline constexpr std::size_t MaxMessageLength = 255;

// ---------------------------------------------------------------------------------------
// Failure exception

// Raised by a failing check. It ends the test, and the run records it as a failure; any
// other exception that leaves a test is recorded as an error.
class ETestFailure : public std::exception {
public:
    explicit ETestFailure(std::string_view message,
                          sys::TSourceLocation where = sys::TSourceLocation::current());

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    // Where the failing check was called.
    const sys::TSourceLocation& Where() const noexcept { return where_; }

private:
    std::string message_;
    sys::TSourceLocation where_;
};

// ---------------------------------------------------------------------------------------
// Tests and suites

// A test: a leaf test case or a suite of tests. Tests are held through shared pointers;
// a failure record keeps its test alive.
class ITest : public std::enable_shared_from_this<ITest> {
public:
    virtual ~ITest() = default;

    // At most 255 bytes (sys::MaxTestNameLength).
    virtual const std::string& Name() const = 0;

    // The test's own choice: a run without a plan skips a disabled test and everything
    // under a disabled suite. A run with a plan (TRunPlan) runs the plan and leaves this
    // alone.
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;

    // The children in order; empty for a test case.
    virtual const std::vector<ITestPtr>& Tests() const = 0;

    // Every leaf test case in this tree, enabled or not (1 for a test case).
    virtual int CountTestCases() const = 0;
    // The leaf test cases a run of this tree would execute: those that are enabled, with
    // every suite between them and this test enabled too (0 when this test is disabled).
    virtual int CountEnabledTestCases() const = 0;

    // Runs this test, or the tests below this suite in order, into `result`: those the
    // result's plan holds, or without a plan those that are enabled
    // (TTestResult::ShouldRun). TTestResult::Run starts a whole run.
    virtual void Run(TTestResult& result) = 0;

    // Where the test was registered in the source, for errors whose exception carries no
    // place; empty file name and line 0 when unknown (suites).
    virtual TSourcePlace Place() const { return {}; }

protected:
    ITest() = default;
    ITest(const ITest&) = delete;
    ITest& operator=(const ITest&) = delete;
};

class ITestSuite : public ITest {
public:
    // Appends a test; the suite keeps no check for duplicates. A null test is refused
    // (std::invalid_argument), since every walk over the tree would trip over it.
    virtual void AddTest(ITestPtr test) = 0;
};

// What "a test" is, for every runner, count and listing alike: a leaf of the tree that is
// not a suite. A suite is never a test, not even an empty one.
bool IsTestCase(const ITest& test);

// A named list of tests, run in the order they were added.
class TTestSuite : public ITestSuite {
public:
    explicit TTestSuite(std::string_view name);

    const std::string& Name() const override { return name_; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    const std::vector<ITestPtr>& Tests() const override { return tests_; }
    int CountTestCases() const override;
    int CountEnabledTestCases() const override;
    void Run(TTestResult& result) override;
    void AddTest(ITestPtr test) override;

private:
    std::string name_;
    bool enabled_ = true;
    std::vector<ITestPtr> tests_;
};

// ---------------------------------------------------------------------------------------
// Test cases and their published methods

class TTestCase;

// One published test method: its name, a thunk that calls it on an instance, and the place
// of the list that published it.
struct TPublishedMethod {
    std::string_view Name;
    void (*Invoke)(TTestCase& test) = nullptr;
    TSourcePlace Where = {};
};

// The methods one class publishes itself, in declaration order, and the way to the table
// of its base class (null for TTestCase, which publishes none).
struct TPublishedTable {
    std::span<const TPublishedMethod> Methods;
    const TPublishedTable& (*Base)() = nullptr;
};

// The base of every test case class. An instance runs one published method; it is made by
// TestSuiteOf or CreateTest, which bind it to that method and name it after it.
class TTestCase : public ITest {
public:
    const std::string& Name() const override { return name_; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    const std::vector<ITestPtr>& Tests() const override;
    int CountTestCases() const override { return 1; }
    int CountEnabledTestCases() const override { return enabled_ ? 1 : 0; }
    TSourcePlace Place() const override { return place_; }

    // Set-up, the method, tear-down. Tear-down runs even when set-up or the method raised.
    // Each exception is recorded: ETestFailure as a failure, anything else as an error.
    void Run(TTestResult& result) override;

    // The check operation: does nothing when `condition` holds, otherwise raises
    // ETestFailure with the message (cut to MaxMessageLength bytes) and the caller's place.
    void Check(bool condition, std::string_view message = {},
               sys::TSourceLocation where = sys::TSourceLocation::current()) const {
        if (!condition) {
            Fail(message, where);
        }
    }
    // Fails the test unconditionally.
    [[noreturn]] static void Fail(std::string_view message,
                                  sys::TSourceLocation where = sys::TSourceLocation::current());

    // TTestCase publishes no tests; PUBLISHED_TESTS gives a derived class its own table.
    static const TPublishedTable& PublishedTable();

protected:
    TTestCase() = default;

    // Per-test preparation and cleanup; empty by default.
    virtual void SetUp() {}
    virtual void TearDown() {}
    // Calls the bound published method.
    virtual void RunTest();

private:
    template <class T> friend std::shared_ptr<T> CreateTest(const TPublishedMethod& method);

    std::string name_;
    void (*invoke_)(TTestCase&) = nullptr;
    TSourcePlace place_;
    bool enabled_ = true;
};

namespace Detail {

template <class T, auto Method> void InvokePublished(TTestCase& test) {
    static_assert(std::is_member_function_pointer_v<decltype(Method)>,
                  "a published test must be a non-static member function");
    if constexpr (std::is_invocable_r_v<void, decltype(Method), T&>) {
        static_assert(std::is_void_v<std::invoke_result_t<decltype(Method), T&>>,
                      "a published test takes no arguments and returns nothing");
        (static_cast<T&>(test).*Method)();
    } else {
        static_assert(std::is_invocable_r_v<void, decltype(Method), T&>,
                      "a published test takes no arguments and returns nothing");
    }
}

// The methods of a table chain: the class's own first, then its ancestors', each name once.
std::vector<TPublishedMethod> CollectPublished(const TPublishedTable& table);

} // namespace Detail

// Publishes test methods of a test case class, once, in declaration order:
//
//     class TMyTests : public TestFramework::TTestCase {
//     public:
//         void TestOne();
//         void TestTwo();
//         void Helper();   // not published: never a test
//         PUBLISHED_TESTS(TMyTests, TTestCase, TestOne, TestTwo)
//     };
//
// The first argument is the class itself, the second its direct base (TTestCase or another
// test case class, whose published methods are then collected after the class's own).
// Each method must take no arguments and return nothing. The macro leaves the class body
// in `public:` access.
#define PUBLISHED_TESTS(ClassName, BaseName, ...)                                                  \
public:                                                                                            \
    static const ::TestFramework::TPublishedTable& PublishedTable() {                              \
        static_assert(std::is_base_of_v<BaseName, ClassName>,                                      \
                      "PUBLISHED_TESTS: the second argument must be the base class");              \
        static constexpr ::TestFramework::TPublishedMethod methods[] = {                           \
            TF_FOR_EACH_(TF_PUBLISHED_ENTRY_, ClassName, __VA_ARGS__)};                            \
        static constexpr ::TestFramework::TPublishedTable table{methods,                           \
                                                                &BaseName::PublishedTable};        \
        return table;                                                                              \
    }                                                                                              \
    void TFCheckPublishingClass_() const {                                                         \
        static_assert(std::is_same_v<decltype(this), const ClassName*>,                            \
                      "PUBLISHED_TESTS: the first argument must be the enclosing class");          \
    }

#define TF_PUBLISHED_ENTRY_(ClassName, Method)                                                     \
    ::TestFramework::TPublishedMethod{                                                             \
        #Method, &::TestFramework::Detail::InvokePublished<ClassName, &ClassName::Method>,         \
        ::TestFramework::TSourcePlace{__FILE__, __LINE__}},

// Applies macro(arg, x) to each x of the list (up to 256 names).
#define TF_PARENS_ ()
#define TF_EXPAND_(...) TF_EXPAND4_(TF_EXPAND4_(TF_EXPAND4_(TF_EXPAND4_(__VA_ARGS__))))
#define TF_EXPAND4_(...) TF_EXPAND3_(TF_EXPAND3_(TF_EXPAND3_(TF_EXPAND3_(__VA_ARGS__))))
#define TF_EXPAND3_(...) TF_EXPAND2_(TF_EXPAND2_(TF_EXPAND2_(TF_EXPAND2_(__VA_ARGS__))))
#define TF_EXPAND2_(...) TF_EXPAND1_(TF_EXPAND1_(TF_EXPAND1_(TF_EXPAND1_(__VA_ARGS__))))
#define TF_EXPAND1_(...) __VA_ARGS__
#define TF_FOR_EACH_(macro, arg, ...)                                                              \
    __VA_OPT__(TF_EXPAND_(TF_FOR_EACH_HELPER_(macro, arg, __VA_ARGS__)))
#define TF_FOR_EACH_HELPER_(macro, arg, first, ...)                                                \
    macro(arg, first) __VA_OPT__(TF_FOR_EACH_AGAIN_ TF_PARENS_(macro, arg, __VA_ARGS__))
#define TF_FOR_EACH_AGAIN_() TF_FOR_EACH_HELPER_

// The published methods of T: its own first, then its ancestors', skipping taken names.
template <class T> std::vector<TPublishedMethod> PublishedMethodsOf() {
    static_assert(std::is_base_of_v<TTestCase, T>, "T must be a test case class");
    return Detail::CollectPublished(T::PublishedTable());
}

// A new instance of T, bound to `method` and named after it.
template <class T> std::shared_ptr<T> CreateTest(const TPublishedMethod& method) {
    static_assert(std::is_base_of_v<TTestCase, T>, "T must be a test case class");
    auto test = std::make_shared<T>();
    TTestCase& base = *test;
    base.name_ = sys::TruncateUtf8(method.Name, sys::MaxTestNameLength);
    base.invoke_ = method.Invoke;
    base.place_ = method.Where;
    return test;
}

// A new instance of T for its published method `methodName`; std::invalid_argument when
// T publishes no method of that name.
template <class T> std::shared_ptr<T> CreateTest(std::string_view methodName) {
    for (const TPublishedMethod& method : PublishedMethodsOf<T>()) {
        if (method.Name == methodName) {
            return CreateTest<T>(method);
        }
    }
    throw std::invalid_argument("not a published test method: " + std::string(methodName));
}

// The suite of a test case class: named after the class (without namespaces), holding one
// new instance per published method, in order.
template <class T> ITestSuitePtr TestSuiteOf() {
    auto suite = std::make_shared<TTestSuite>(
        sys::TruncateUtf8(sys::PlainClassName(typeid(T)), sys::MaxTestNameLength));
    for (const TPublishedMethod& method : PublishedMethodsOf<T>()) {
        suite->AddTest(CreateTest<T>(method));
    }
    return suite;
}

// ---------------------------------------------------------------------------------------
// Results

enum class TFailureKind { Failure, Error };

// One failure or error: which test, which exception, and where it was raised if known.
struct TTestFailure {
    TFailureKind Kind = TFailureKind::Error;
    ITestPtr FailedTest; // null only for a test not held by a shared pointer
    std::string TestName;
    std::string ExceptionClass; // demangled, e.g. "TestFramework::ETestFailure"
    std::string Message;
    // The place of a failing check, or for an error the test's registered place; empty
    // File and Line 0 when unknown.
    std::string File;
    std::uint_least32_t Line = 0;
    std::string Function;

    bool HasLocation() const { return !File.empty(); }
    // "file:line" followed by " in function" when known; empty when the place is unknown.
    std::string LocationText() const;
};

using TDuration = std::chrono::steady_clock::duration;

// The suites a run was inside when it ran a test, outermost first (the suite the run
// started with, usually the root, comes first).
struct TSuiteChain {
    std::vector<std::string> Names;
};

enum class TTestOutcome { Passed, Failed, Error };

// One test as a run ran it. A test's failures and errors are recorded in the same order as
// the tests, so the n-th record's come after those of the records before it.
struct TTestRecord {
    ITestPtr Test;                       // null only for a test not held by a shared pointer
    const TSuiteChain* Suites = nullptr; // null when the run started at the test itself
    TDuration Duration{};                // from StartTest to EndTest, set-up and tear-down included
    std::uint32_t FailureCount = 0;
    std::uint32_t ErrorCount = 0;

    TTestOutcome Outcome() const {
        return ErrorCount > 0     ? TTestOutcome::Error
               : FailureCount > 0 ? TTestOutcome::Failed
                                  : TTestOutcome::Passed;
    }
    // The names of the suites below the run's outermost one, joined with '.'.
    std::string ClassPath() const;
    // ClassPath and the test's name joined with '.': "TTestUnitAppl.TestScaleValue".
    std::string Path() const;
};

// The tests one run executes, chosen without touching the tests: a filter, exact names, a
// shard or the window's check boxes make a plan, and the tests' own Enabled stays as it
// was for the next run. It holds each chosen test case and the suites that lead to it.
class TRunPlan {
public:
    // Adds one test case with the suites above it: `chain` runs from the run's outermost
    // test down to the test case itself. Add each test case once.
    void Add(std::span<const ITest* const> chain);
    // Adds the next place a run enters, for a maker that walks the tree depth first in suite
    // order itself: a suite (`testCase` false) or a test case. Each costs one entry, where Add
    // compares a whole chain; a plan made this way asks nothing of Add's chains. Inline: a
    // window's plan of 100,000 tests is made this way before each run.
    void Enter(const ITest& test, bool testCase) {
        order_.push_back(&test);
        last_.clear(); // an Add after this adds its whole chain
        sorted_ = false;
        testCount_ += testCase ? 1 : 0;
    }
    void Reserve(std::size_t entries) { order_.reserve(entries); }
    // Whether a run of this plan enters `test`. Asked in the order the plan was made (the
    // order a run takes), each answer costs one comparison, inline.
    bool Includes(const ITest& test) const {
        if (next_ < order_.size() && order_[next_] == &test) {
            ++next_;
            return true;
        }
        return Holds(test);
    }
    // The test cases added.
    int TestCount() const { return testCount_; }
    // Whether the plan holds `test` anywhere; unlike Includes, the run's place in the plan
    // stays where it was.
    bool Contains(const ITest& test) const { return Holds(test); }
    // Back to the plan's first entry, for another run of it (TTestResult::Run does this), so
    // that the second run is answered in order too.
    void Rewind() const { next_ = 0; }

    // The same tests in another order, the same for the same seed on every machine: the
    // children of every suite the plan enters are shuffled, suites among suites and tests
    // among the tests of their suite, so each suite's tests still run together (GoogleTest
    // shuffles its suites and the tests within each alike). `root` is the test a run of the
    // plan starts with. The tests themselves are left as they are.
    TRunPlan Shuffled(const ITest& root, std::uint32_t seed) const;
    // The order a run takes the children of `suite` in: the indices in suite.Tests() of those
    // the plan holds; empty when the plan keeps the suite's own order.
    std::span<const std::uint32_t> OrderOf(const ITest& suite) const {
        return orders_.empty() ? std::span<const std::uint32_t>() : FindOrder(suite);
    }

private:
    // Whether the plan holds `test` anywhere: asked out of order.
    bool Holds(const ITest& test) const;
    std::span<const std::uint32_t> FindOrder(const ITest& suite) const;
    // What a shuffled plan is drawn from: the tests a plan holds, read from the tree once in
    // the tree's own order (TestFramework.cpp).
    struct TShuffleTree;
    // Enters the test of `tree`'s entry `at` and, in a shuffled order, what it holds below.
    template <class Random> void EnterShuffled(std::size_t at, TShuffleTree& tree, Random& random);

    // The entries in the order they were added, which is the order a run asks for them
    // when the plan was made in suite order: the next one is checked first, so such a run
    // costs no search (and no sort). A large plan's in huge pages, as the records are.
    std::vector<const ITest*, sys::TLargeBlockAllocator<const ITest*>> order_;
    mutable std::size_t next_ = 0;
    // The same entries sorted and without duplicates, made when a lookup first misses.
    mutable std::vector<const ITest*> members_;
    mutable bool sorted_ = false;
    // The chain added last: the next one's suites in common with it are not added again,
    // so a plan of N tests holds about N entries, not N times the depth.
    std::vector<const ITest*> last_;
    int testCount_ = 0;
    // A shuffled plan's order of children: per suite (sorted by address) the first and the
    // end of its run of indices in orderIndices_.
    struct TSuiteOrder {
        const ITest* Suite;
        std::uint32_t First;
        std::uint32_t End;
    };
    std::vector<TSuiteOrder> orders_;
    std::vector<std::uint32_t> orderIndices_;
};

// The events of each test, which a listener may leave alone (ITestListener::TestEvents).
enum TTestEvents : unsigned {
    StartTestEvent = 1u << 0,
    AddSuccessEvent = 1u << 1,
    TestFinishedEvent = 1u << 2,
    EndTestEvent = 1u << 3,
    AllTestEvents = StartTestEvent | AddSuccessEvent | TestFinishedEvent | EndTestEvent,
};

// Told of a run's progress, on the run's thread. EndTest is called between tests and is
// the place to repaint and to process user input (which may call TTestResult::Stop).
// StartRun and EndRun frame a whole run (TTestResult::Run): EndRun is where an output
// that needs the whole result, such as a summary or a report, writes itself.
class ITestListener {
public:
    virtual ~ITestListener() = default;
    // A run of `test` starts that will execute `testCount` test cases unless stopped.
    virtual void StartRun(const ITest& /*test*/, int /*testCount*/) {}
    // The run has ended, stopped or not: `result` is complete. Not called when an
    // exception leaves the run (only a listener's own can).
    virtual void EndRun(const TTestResult& /*result*/) {}
    virtual void StartSuite(const ITest& /*suite*/) {}
    virtual void EndSuite(const ITest& /*suite*/) {}
    virtual void StartTest(const ITest& /*test*/) {}
    virtual void AddSuccess(const ITest& /*test*/) {}
    virtual void AddFailure(const TTestFailure& /*failure*/) {}
    virtual void AddError(const TTestFailure& /*error*/) {}
    // Just before EndTest: the test's record, its duration and outcome complete.
    virtual void TestFinished(const TTestRecord& /*record*/) {}
    virtual void EndTest(const ITest& /*test*/) {}
    // True for a listener that does nothing noticeable between two tests (or says so with
    // TTestResult::RestartClock when it does): with only such listeners the end of one test
    // is the start of the next, one clock read for both. Asked once as a run starts.
    virtual bool QuickBetweenTests() const { return false; }
    // The events of each test this listener acts on (TTestEvents); it is told only those,
    // every other event as always. A run of many tests then makes no call per test that
    // would do nothing. Asked once, when the listener is added.
    virtual unsigned TestEvents() const { return AllTestEvents; }
};

// The outcomes of one run. Tests report into it through the Start/Add/End operations.
class TTestResult {
public:
    TTestResult() = default;
    TTestResult(const TTestResult&) = delete;
    TTestResult& operator=(const TTestResult&) = delete;

    // Listeners are not owned and must outlive the run; each is told in order of adding.
    void AddListener(ITestListener* listener);
    void RemoveListener(ITestListener* listener);
    // The path `test` will be recorded under when it runs now, inside the suites the run
    // has entered: what TTestRecord::Path will say.
    std::string RunningPath(const ITest& test) const;

    // One whole run of `test` into this result: StartRun, the tests of `plan` (without
    // one, the enabled tests), EndRun. The plan must outlive the call.
    void Run(ITest& test, const TRunPlan* plan = nullptr);
    // Whether the run in progress enters `test`: its plan holds it, or without a plan the
    // test is enabled.
    bool ShouldRun(const ITest& test) const {
        if (&test == admitted_) {
            return true;
        }
        return plan_ != nullptr ? plan_->Includes(test) : test.Enabled();
    }
    // The order the run in progress takes the children of `suite` in (TRunPlan::OrderOf):
    // indices into suite.Tests(), or empty for the suite's own order.
    std::span<const std::uint32_t> OrderOf(const ITest& suite) const {
        return plan_ != nullptr ? plan_->OrderOf(suite) : std::span<const std::uint32_t>();
    }
    // Called by a suite that has just asked ShouldRun for `test` and is about to run it,
    // so that the test's own check costs no second lookup, and its record takes this
    // pointer instead of asking the test for one.
    void Admit(const ITestPtr& test) {
        admitted_ = test.get();
        admittedTest_ = test;
    }
    // The same for a suite of another kind that holds its tests otherwise.
    void Admit(const ITest* test) {
        admitted_ = test;
        admittedTest_.reset();
    }

    int RunCount() const { return runCount_; }
    int FailureCount() const { return static_cast<int>(failures_.size()); }
    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    bool WasSuccessful() const { return failures_.empty() && errors_.empty(); }
    std::span<const TTestFailure> Failures() const { return failures_; }
    std::span<const TTestFailure> Errors() const { return errors_; }
    // Every test that ended, in the order they ran.
    std::span<const TTestRecord> Records() const { return records_; }
    // The sum of the tests' durations.
    TDuration TotalDuration() const { return totalDuration_; }

    // The clock's last reading at a test's start or end. A listener that acts on time (a
    // repaint every so often) reads it here instead of reading the clock again.
    std::chrono::steady_clock::time_point LastClockRead() const { return lastRead_; }
    // Work a listener has just done between tests (a repaint, say) is no test's: the next
    // test's time starts after it.
    void RestartClock() { boundaryShared_ = false; }
    // Work a listener does inside a test that is none of the test's own (picturing a form
    // the test closes): the span from PauseTestClock to ResumeTestClock is left out of the
    // running test's duration, while what the listener records (a failure) stays the test's.
    // Pairs nest; the outermost counts. TTestClockPause pairs them for a scope.
    void PauseTestClock() {
        if (pauses_++ == 0) {
            pausedAt_ = clock_.Now();
        }
    }
    void ResumeTestClock();

    // Asks the run to end before its next test; the test running now finishes.
    void Stop() { stopRequested_ = true; }
    bool ShouldStop() const { return stopRequested_; }
    // True when the run ended early because of Stop: some test it would have run was not.
    bool WasStopped() const { return stopped_; }
    // Called by a test or suite that skips the rest of its run because ShouldStop is true.
    void NoteStopped() { stopped_ = true; }

    // Reporting, in the order a test case uses it: StartTest, then AddSuccess or one
    // AddFailure/AddError per exception raised, then EndTest.
    void StartSuite(const ITest& suite);
    void EndSuite(const ITest& suite);
    void StartTest(const ITest& test);
    void AddSuccess(const ITest& test) {
        for (ITestListener* listener : eventListeners_.AddSuccess) {
            listener->AddSuccess(test);
        }
    }
    void AddFailure(ITest& test, const ETestFailure& failure);
    // Records `error` as an error, or as a failure when it holds an ETestFailure.
    void AddError(ITest& test, const std::exception_ptr& error);
    void EndTest(const ITest& test);

private:
    // Builds a result from two others' records (MergedResult.h).
    friend std::unique_ptr<TTestResult> MergedResult(const TTestResult& earlier,
                                                     const TTestResult& later);
    friend std::shared_ptr<const TTestResult>
    SharedMergedResult(const TTestResult& earlier, std::shared_ptr<const TTestResult> later,
                       bool eachTestOnce);
    friend class TResultMerger;

    std::vector<ITestListener*> listeners_;
    // The listeners of each per-test event, in the order of adding (from TestEvents).
    struct TEventListeners {
        std::vector<ITestListener*> StartTest;
        std::vector<ITestListener*> AddSuccess;
        std::vector<ITestListener*> TestFinished;
        std::vector<ITestListener*> EndTest;
        std::array<std::pair<unsigned, std::vector<ITestListener*>*>, 4> ByEvent() {
            return {{{StartTestEvent, &StartTest},
                     {AddSuccessEvent, &AddSuccess},
                     {TestFinishedEvent, &TestFinished},
                     {EndTestEvent, &EndTest}}};
        }
    };
    TEventListeners eventListeners_;
    const TRunPlan* plan_ = nullptr;
    const ITest* admitted_ = nullptr;
    ITestPtr admittedTest_;
    bool inRun_ = false;
    std::vector<TTestFailure> failures_;
    std::vector<TTestFailure> errors_;
    // Reserved whole as a run starts; a large run's in huge pages (fewer page faults).
    std::vector<TTestRecord, sys::TLargeBlockAllocator<TTestRecord>> records_;
    // The suites entered and not yet ended, and one chain per stretch of tests run inside
    // the same suites (a deque: records point into it).
    std::vector<std::string> openSuites_;
    std::deque<TSuiteChain> chains_;
    bool chainCurrent_ = false;
    // The test running now.
    TRunClock clock_;
    std::chrono::steady_clock::time_point testStart_;
    std::chrono::steady_clock::time_point lastRead_;
    // Every listener of the run is quick between tests.
    bool quickListeners_ = false;
    // The last reading ended a test and only the framework's own steps have run since, so
    // the next test starts at it.
    bool boundaryShared_ = false;
    // Pauses of the test's clock open now, and the reading that began the outermost.
    int pauses_ = 0;
    std::chrono::steady_clock::time_point pausedAt_;
    std::size_t failuresAtStart_ = 0;
    std::size_t errorsAtStart_ = 0;
    TDuration totalDuration_{};
    int runCount_ = 0;
    bool stopRequested_ = false;
    bool stopped_ = false;
};

// Leaves the span of its own life out of the running test's duration.
class TTestClockPause {
public:
    explicit TTestClockPause(TTestResult& result)
        : result_(result) {
        result_.PauseTestClock();
    }
    ~TTestClockPause() { result_.ResumeTestClock(); }
    TTestClockPause(const TTestClockPause&) = delete;
    TTestClockPause& operator=(const TTestClockPause&) = delete;

private:
    TTestResult& result_;
};

// ---------------------------------------------------------------------------------------
// Registry

// Registers a test directly under the root suite. The first registration creates the root,
// named after the executable file (sys::TestNameFromPath(sys::ModuleFileName())). There is
// no check for duplicates: a test registered twice is listed twice.
void RegisterTest(ITestPtr test);
// Registers a test under a path of suite names separated by '.', below the root: each name
// is looked up among the suites at that level (the first of that name) and created at the
// end of it when missing. The empty path is the root itself.
void RegisterTest(std::string_view path, ITestPtr test);
// The root suite, or null when nothing has been registered.
ITestPtr RegisteredTests();
// Drops the root suite, which frees every registered test that nothing else holds.
void ClearRegistry();

// The module's finalisation: releases the registry.
void FinalizeTestFramework();
inline constexpr sys::TModule Module{"TestFramework", nullptr, &FinalizeTestFramework};

} // namespace TestFramework
