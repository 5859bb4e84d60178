#include "platform/testing/TestFramework.h"

#include "platform/system/ModulePath.h"
#include "platform/system/ScopeGuard.h"

#include <algorithm>
#include <functional>
#include <random>
#include <utility>

namespace TestFramework {

// ---------------------------------------------------------------------------------------
// ETestFailure

ETestFailure::ETestFailure(std::string_view message, sys::TSourceLocation where)
    : message_(sys::TruncateUtf8(message, MaxMessageLength))
    , where_(where) {}

// ---------------------------------------------------------------------------------------
// TTestSuite

TTestSuite::TTestSuite(std::string_view name)
    : name_(sys::TruncateUtf8(name, sys::MaxTestNameLength)) {}

int TTestSuite::CountTestCases() const {
    int count = 0;
    for (const ITestPtr& test : tests_) {
        count += test->CountTestCases();
    }
    return count;
}

int TTestSuite::CountEnabledTestCases() const {
    if (!enabled_) {
        return 0;
    }
    int count = 0;
    for (const ITestPtr& test : tests_) {
        count += test->CountEnabledTestCases();
    }
    return count;
}

namespace {

// How many tests ahead a suite's run fetches a test's object: about a memory access's time
// at a trivial test's cost. Its pointer in the suite's list is fetched as far again ahead,
// so that in a shuffled order, where both are scattered, the one fetch need not wait for
// the other.
constexpr std::size_t PrefetchAhead = 8;

} // namespace

void TTestSuite::Run(TTestResult& result) {
    if (!result.ShouldRun(*this)) {
        return;
    }
    result.StartSuite(*this);
    // The plan's order of the tests, when it has one of its own (a shuffled run).
    const std::span<const std::uint32_t> order = result.OrderOf(*this);
    const auto at = [&](std::size_t k) {
        return order.empty() ? k : std::size_t{order[k]};
    };
    // By index: a listener may add tests while the run is under way.
    for (std::size_t k = 0; k < (order.empty() ? tests_.size() : order.size()); ++k) {
        const std::size_t i = at(k);
        if (i >= tests_.size()) {
            continue; // not this suite's plan: tests are only ever added
        }
        // Ahead of the run, each test's object is fetched into the cache while these run: a run
        // takes a reference to each test (a locked increment, which waits for the memory) and
        // calls it. make_shared puts the reference counts just before the object; a test
        // case's bound method lies within its first 64 bytes, so two lines hold what the run
        // reads of it.
        const std::size_t count = order.empty() ? tests_.size() : order.size();
        if (const std::size_t ahead = k + 2 * PrefetchAhead;
            ahead < count && at(ahead) < tests_.size()) {
            __builtin_prefetch(&tests_[at(ahead)]);
        }
        if (const std::size_t ahead = k + PrefetchAhead;
            ahead < count && at(ahead) < tests_.size()) {
            const char* object = reinterpret_cast<const char*>(tests_[at(ahead)].get());
            __builtin_prefetch(object - 16, 1);
            __builtin_prefetch(object + 63);
        }
        // Asked here too, so that a test of another kind need not know of plans.
        if (!result.ShouldRun(*tests_[i])) {
            continue;
        }
        if (result.ShouldStop()) {
            result.NoteStopped();
            break;
        }
        result.Admit(tests_[i]);
        tests_[i]->Run(result);
    }
    result.EndSuite(*this);
}

bool IsTestCase(const ITest& test) {
    if (!test.Tests().empty()) {
        return false;
    }
    // Whether a test is a suite follows from its class. A walk asks it of 100,000 tests of a
    // few classes, and a cast that fails compares class names as strings: the last class's
    // answer is kept.
    thread_local const std::type_info* lastClass = nullptr;
    thread_local bool lastIsSuite = false;
    const std::type_info& type = typeid(test);
    if (&type != lastClass) {
        lastIsSuite = dynamic_cast<const ITestSuite*>(&test) != nullptr;
        lastClass = &type;
    }
    return !lastIsSuite;
}

void TTestSuite::AddTest(ITestPtr test) {
    if (!test) {
        throw std::invalid_argument("a suite cannot hold a null test");
    }
    tests_.push_back(std::move(test));
}

// ---------------------------------------------------------------------------------------
// TTestCase

namespace {

const std::vector<ITestPtr> noTests;

// Runs one step of a test case; records what it raises and returns whether it passed.
template <class Step> bool RunStep(ITest& test, TTestResult& result, Step step) {
    try {
        step();
        return true;
    } catch (const ETestFailure& failure) {
        result.AddFailure(test, failure);
    } catch (...) {
        result.AddError(test, std::current_exception());
    }
    return false;
}

} // namespace

const std::vector<ITestPtr>& TTestCase::Tests() const {
    return noTests;
}

const TPublishedTable& TTestCase::PublishedTable() {
    static constexpr TPublishedTable table{};
    return table;
}

void TTestCase::Fail(std::string_view message, sys::TSourceLocation where) {
    throw ETestFailure(message, where);
}

void TTestCase::RunTest() {
    if (invoke_ == nullptr) {
        throw sys::EInvalidOperation("the test case is bound to no published method");
    }
    invoke_(*this);
}

void TTestCase::Run(TTestResult& result) {
    if (!result.ShouldRun(*this)) {
        return;
    }
    if (result.ShouldStop()) {
        result.NoteStopped();
        return;
    }
    result.StartTest(*this);
    // A listener may record a failure while the test runs (a picture that differs from its
    // reference, say): such a test has not passed either.
    const int problemsBefore = result.FailureCount() + result.ErrorCount();
    bool passed = RunStep(*this, result, [this] { SetUp(); });
    // A test whose set-up failed is not run, but its tear-down still cleans up after it.
    if (passed) {
        passed = RunStep(*this, result, [this] { RunTest(); });
    }
    passed = RunStep(*this, result, [this] { TearDown(); }) && passed;
    if (passed && result.FailureCount() + result.ErrorCount() == problemsBefore) {
        result.AddSuccess(*this);
    }
    result.EndTest(*this);
}

// ---------------------------------------------------------------------------------------
// Published methods

namespace Detail {

std::vector<TPublishedMethod> CollectPublished(const TPublishedTable& table) {
    std::vector<TPublishedMethod> methods;
    for (const TPublishedTable* level = &table; level != nullptr;
         level = level->Base ? &level->Base() : nullptr) {
        for (const TPublishedMethod& method : level->Methods) {
            const bool taken =
                std::any_of(methods.begin(), methods.end(),
                            [&](const TPublishedMethod& m) { return m.Name == method.Name; });
            if (!taken) {
                methods.push_back(method);
            }
        }
    }
    return methods;
}

} // namespace Detail

// ---------------------------------------------------------------------------------------
// Results

std::string TTestFailure::LocationText() const {
    if (!HasLocation()) {
        return {};
    }
    std::string text = File + ':' + std::to_string(Line);
    if (!Function.empty()) {
        text += " in ";
        text += Function;
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Run plans

void TRunPlan::Add(std::span<const ITest* const> chain) {
    if (chain.empty()) {
        return;
    }
    std::size_t common = 0;
    while (common < chain.size() && common < last_.size() && chain[common] == last_[common]) {
        ++common;
    }
    // The test itself always, even when the same test is added twice in a row.
    common = std::min(common, chain.size() - 1);
    order_.insert(order_.end(), chain.begin() + static_cast<std::ptrdiff_t>(common), chain.end());
    last_.assign(chain.begin(), chain.end());
    sorted_ = false;
    ++testCount_;
}

bool TRunPlan::Holds(const ITest& test) const {
    // A sorted array: a tenth of a hash set's memory with 100,000 tests, and as quick.
    if (!sorted_) {
        members_.assign(order_.begin(), order_.end());
        std::sort(members_.begin(), members_.end(), std::less<>());
        members_.erase(std::unique(members_.begin(), members_.end()), members_.end());
        sorted_ = true;
    }
    return std::binary_search(members_.begin(), members_.end(), &test, std::less<>());
}

std::span<const std::uint32_t> TRunPlan::FindOrder(const ITest& suite) const {
    const auto found = std::lower_bound(orders_.begin(), orders_.end(), &suite,
                                        [](const TSuiteOrder& order, const ITest* wanted) {
                                            return std::less<>()(order.Suite, wanted);
                                        });
    if (found == orders_.end() || found->Suite != &suite) {
        return {};
    }
    return std::span<const std::uint32_t>(orderIndices_)
        .subspan(found->First, found->End - found->First);
}

namespace {

// Numbers that are the same on every machine and standard library: std::mt19937's sequence
// is fixed by the standard, and the range is cut here, since each library's
// uniform_int_distribution cuts it its own way.
class TSeededRandom {
public:
    explicit TSeededRandom(std::uint32_t seed)
        : engine_(seed) {}
    // Uniform in [0, bound), bound > 0: numbers of the last, incomplete span of bound are
    // drawn again.
    std::uint32_t Below(std::uint32_t bound) {
        const std::uint32_t skipped = (0u - bound) % bound; // 2^32 mod bound
        for (;;) {
            const std::uint32_t drawn = static_cast<std::uint32_t>(engine_());
            if (drawn >= skipped) {
                return drawn % bound;
            }
        }
    }

private:
    std::mt19937 engine_;
};

} // namespace

// A shuffled order visits the tests scattered over memory. Read once in the tree's own order
// (the order they were made in, mostly that of their addresses too), the tests a plan holds
// become these small entries, and the draws move the entries, not the tests: no cache miss
// per test, no lookup of it.
struct TRunPlan::TShuffleTree {
    // One test the plan holds, in the tree's depth-first order: the entries of its held
    // tests follow it, Span - 1 of them; Span is 0 for a test case.
    struct TEntry {
        const ITest* Test = nullptr;
        std::uint32_t Index = 0; // in its suite's Tests()
        std::uint32_t Span = 0;
    };
    // In huge pages, as the plans are: a run of 100,000 tests holds as many entries.
    std::vector<TEntry, sys::TLargeBlockAllocator<TEntry>> Entries;

    TShuffleTree(const ITest& root, const TRunPlan& from)
        : from_(from) {
        Entries.reserve(from.order_.size());
        if (Held(root)) {
            Read(root, 0);
        }
    }

private:
    const TRunPlan& from_;
    std::size_t next_ = 0;

    // Whether `from_` holds `test`. A plan made in the tree's order (a filter's, a shard's)
    // lists its tests in the order they are asked for here: its next entry is checked first.
    bool Held(const ITest& test) {
        if (next_ < from_.order_.size() && from_.order_[next_] == &test) {
            ++next_;
            return true;
        }
        return from_.Holds(test);
    }

    void Read(const ITest& test, std::uint32_t index) {
        const std::size_t at = Entries.size();
        Entries.push_back({&test, index, 0});
        if (IsTestCase(test)) {
            return;
        }
        const std::vector<ITestPtr>& children = test.Tests();
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (Held(*children[i])) {
                Read(*children[i], static_cast<std::uint32_t>(i));
            }
        }
        Entries[at].Span = static_cast<std::uint32_t>(Entries.size() - at);
    }
};

template <class Random>
void TRunPlan::EnterShuffled(std::size_t at, TShuffleTree& tree, Random& random) {
    using TEntry = TShuffleTree::TEntry;
    const TEntry entered = tree.Entries[at];
    Enter(*entered.Test, entered.Span == 0);
    if (entered.Span == 0) {
        return;
    }
    const std::span<TEntry> below =
        std::span<TEntry>(tree.Entries).subspan(at + 1, entered.Span - 1);
    // Fisher and Yates: each order of the children equally likely. The draws go as the run
    // enters the suites, so that a seed's order stays what it always was.
    const auto shuffle = [&random](auto children) {
        for (std::size_t n = children.size(); n > 1; --n) {
            std::swap(children[n - 1], children[random.Below(static_cast<std::uint32_t>(n))]);
        }
    };
    const std::uint32_t first = static_cast<std::uint32_t>(orderIndices_.size());
    if (std::all_of(below.begin(), below.end(), [](const TEntry& e) { return e.Span == 0; })) {
        // Only test cases below (the usual suite): its entries are its children, shuffled
        // where they are.
        shuffle(below);
        for (const TEntry& child : below) {
            orderIndices_.push_back(child.Index);
        }
        orders_.push_back({entered.Test, first, static_cast<std::uint32_t>(orderIndices_.size())});
        for (const TEntry& child : below) {
            Enter(*child.Test, true);
        }
        return;
    }
    // Suites below: the children are where each one's entries start.
    std::vector<std::size_t> children;
    for (std::size_t k = 0; k < below.size(); k += std::max<std::uint32_t>(below[k].Span, 1)) {
        children.push_back(at + 1 + k);
    }
    shuffle(std::span<std::size_t>(children));
    for (const std::size_t child : children) {
        orderIndices_.push_back(tree.Entries[child].Index);
    }
    orders_.push_back({entered.Test, first, static_cast<std::uint32_t>(orderIndices_.size())});
    for (const std::size_t child : children) {
        EnterShuffled(child, tree, random);
    }
}

TRunPlan TRunPlan::Shuffled(const ITest& root, std::uint32_t seed) const {
    TRunPlan plan;
    TShuffleTree tree(root, *this);
    if (tree.Entries.empty()) {
        return plan;
    }
    plan.Reserve(tree.Entries.size());
    plan.orderIndices_.reserve(tree.Entries.size() - 1);
    TSeededRandom random(seed);
    plan.EnterShuffled(0, tree, random);
    std::sort(
        plan.orders_.begin(), plan.orders_.end(),
        [](const TSuiteOrder& a, const TSuiteOrder& b) { return std::less<>()(a.Suite, b.Suite); });
    return plan;
}

void TTestResult::AddListener(ITestListener* listener) {
    if (listener == nullptr) {
        return;
    }
    listeners_.push_back(listener);
    const unsigned events = listener->TestEvents();
    for (auto& [event, those] : eventListeners_.ByEvent()) {
        if ((events & event) != 0) {
            those->push_back(listener);
        }
    }
}

void TTestResult::RemoveListener(ITestListener* listener) {
    std::erase(listeners_, listener);
    for (auto& [event, those] : eventListeners_.ByEvent()) {
        std::erase(*those, listener);
    }
}

namespace {

// A test's path: the suites below the run's outermost one, then the test (when given),
// joined with '.'.
std::string JoinedPath(const std::vector<std::string>& suites, const std::string* test) {
    std::string path;
    for (std::size_t i = 1; i < suites.size(); ++i) {
        if (!path.empty()) {
            path += '.';
        }
        path += suites[i];
    }
    if (test != nullptr) {
        if (!path.empty()) {
            path += '.';
        }
        path += *test;
    }
    return path;
}

const std::vector<std::string> NoSuites;

} // namespace

std::string TTestRecord::ClassPath() const {
    return JoinedPath(Suites ? Suites->Names : NoSuites, nullptr);
}

std::string TTestRecord::Path() const {
    return JoinedPath(Suites ? Suites->Names : NoSuites, Test ? &Test->Name() : nullptr);
}

std::string TTestResult::RunningPath(const ITest& test) const {
    return JoinedPath(openSuites_, &test.Name());
}

void TTestResult::Run(ITest& test, const TRunPlan* plan) {
    if (inRun_) {
        throw sys::EInvalidOperation("a result takes one run at a time");
    }
    inRun_ = true;
    plan_ = plan;
    if (plan != nullptr) {
        plan->Rewind();
    }
    admitted_ = nullptr;
    const sys::TScopeGuard end([this] {
        plan_ = nullptr;
        admitted_ = nullptr;
        admittedTest_.reset();
        inRun_ = false;
    });
    quickListeners_ = std::all_of(listeners_.begin(), listeners_.end(),
                                  [](const ITestListener* l) { return l->QuickBetweenTests(); });
    boundaryShared_ = false;
    const int testCount = plan != nullptr ? plan->TestCount() : test.CountEnabledTestCases();
    // Reserved once: the records do not move while the run grows them.
    records_.reserve(records_.size() + static_cast<std::size_t>(std::max(testCount, 0)));
    for (ITestListener* listener : listeners_) {
        listener->StartRun(test, testCount);
    }
    test.Run(*this);
    for (ITestListener* listener : listeners_) {
        listener->EndRun(*this);
    }
}

void TTestResult::StartSuite(const ITest& suite) {
    if (openSuites_.empty() && !inRun_) {
        // The run's outermost suite: one walk now spares copying the records as they grow.
        records_.reserve(records_.size() + static_cast<std::size_t>(suite.CountEnabledTestCases()));
    }
    openSuites_.push_back(suite.Name());
    chainCurrent_ = false;
    // A suite may do work of its own between its tests' (a set-up): no test's time.
    boundaryShared_ = false;
    for (ITestListener* listener : listeners_) {
        listener->StartSuite(suite);
    }
}

void TTestResult::EndSuite(const ITest& suite) {
    if (!openSuites_.empty()) {
        openSuites_.pop_back();
    }
    chainCurrent_ = false;
    boundaryShared_ = false;
    for (ITestListener* listener : listeners_) {
        listener->EndSuite(suite);
    }
}

void TTestResult::StartTest(const ITest& test) {
    ++runCount_;
    for (ITestListener* listener : eventListeners_.StartTest) {
        listener->StartTest(test);
    }
    failuresAtStart_ = failures_.size();
    errorsAtStart_ = errors_.size();
    if (boundaryShared_ && quickListeners_) {
        // Nothing ran since the last test ended: its end is this one's start.
        testStart_ = lastRead_;
    } else {
        // Last, so that the listeners' own work is not counted as the test's.
        testStart_ = lastRead_ = clock_.Now();
    }
    boundaryShared_ = false;
}

void TTestResult::ResumeTestClock() {
    if (pauses_ > 0 && --pauses_ == 0) {
        // The test's start moves on by the pause, so that its end less its start is what the
        // test itself took. Outside a test this moves a start the next test sets anew.
        testStart_ += clock_.Now() - pausedAt_;
    }
}

namespace {

TTestFailure RecordFor(TFailureKind kind, ITest& test) {
    TTestFailure record;
    record.Kind = kind;
    record.FailedTest = test.weak_from_this().lock();
    record.TestName = test.Name();
    return record;
}

} // namespace

void TTestResult::AddFailure(ITest& test, const ETestFailure& failure) {
    TTestFailure record = RecordFor(TFailureKind::Failure, test);
    record.ExceptionClass = sys::Demangle(typeid(failure).name());
    record.Message = failure.Message();
    record.File = failure.Where().file_name();
    record.Line = failure.Where().line();
    record.Function = failure.Where().function_name();
    failures_.push_back(std::move(record));
    for (ITestListener* listener : listeners_) {
        listener->AddFailure(failures_.back());
    }
}

void TTestResult::AddError(ITest& test, const std::exception_ptr& error) {
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ETestFailure& failure) {
            AddFailure(test, failure);
            return;
        } catch (...) {
            // Any other exception is an error; described below.
        }
    }
    sys::TExceptionInfo info = sys::DescribeException(error);
    TTestFailure record = RecordFor(TFailureKind::Error, test);
    record.ExceptionClass = std::move(info.ClassName);
    record.Message = std::move(info.Message);
    // The exception says nothing of where it came from: point at the test itself.
    const TSourcePlace place = test.Place();
    record.File = place.File;
    record.Line = place.Line;
    errors_.push_back(std::move(record));
    for (ITestListener* listener : listeners_) {
        listener->AddError(errors_.back());
    }
}

void TTestResult::EndTest(const ITest& test) {
    lastRead_ = clock_.Now();
    // The next test starts here unless a listener restarts the clock or a suite ends first.
    boundaryShared_ = true;
    const TDuration duration = lastRead_ - testStart_;
    totalDuration_ += duration;
    if (!chainCurrent_ && !openSuites_.empty()) {
        chains_.push_back(TSuiteChain{openSuites_});
        chainCurrent_ = true;
    }
    TTestRecord& record = records_.emplace_back();
    if (admittedTest_.get() == &test) {
        record.Test = std::move(admittedTest_); // the suite's own pointer: no lookup
    } else {
        // A test is held through a shared pointer except in some tests of the framework.
        record.Test = std::const_pointer_cast<ITest>(test.weak_from_this().lock());
    }
    record.Suites = openSuites_.empty() ? nullptr : &chains_.back();
    record.Duration = duration;
    record.FailureCount = static_cast<std::uint32_t>(failures_.size() - failuresAtStart_);
    record.ErrorCount = static_cast<std::uint32_t>(errors_.size() - errorsAtStart_);
    for (ITestListener* listener : eventListeners_.TestFinished) {
        listener->TestFinished(record);
    }
    for (ITestListener* listener : eventListeners_.EndTest) {
        listener->EndTest(test);
    }
}

// ---------------------------------------------------------------------------------------
// Registry

namespace {

// The root suite; constant-initialised, so it exists before any module registers.
std::shared_ptr<TTestSuite> root;

} // namespace

void RegisterTest(ITestPtr test) {
    RegisterTest(std::string_view(), std::move(test));
}

void RegisterTest(std::string_view path, ITestPtr test) {
    if (!test) {
        throw std::invalid_argument("cannot register a null test");
    }
    if (!root) {
        root = std::make_shared<TTestSuite>(sys::TestNameFromPath(sys::ModuleFileName()));
    }
    ITestSuite* target = root.get();
    while (!path.empty()) {
        const std::size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        if (name.empty()) {
            continue;
        }
        ITestSuite* found = nullptr;
        for (const ITestPtr& child : target->Tests()) {
            auto* suite = dynamic_cast<ITestSuite*>(child.get());
            if (suite != nullptr && child->Name() == name) {
                found = suite;
                break;
            }
        }
        if (found == nullptr) {
            auto created = std::make_shared<TTestSuite>(name);
            found = created.get();
            target->AddTest(std::move(created));
        }
        target = found;
    }
    target->AddTest(std::move(test));
}

ITestPtr RegisteredTests() {
    return root;
}

void ClearRegistry() {
    // Moved out first, so that a test freed here finds the registry already empty.
    std::shared_ptr<TTestSuite> released = std::move(root);
    root.reset();
}

void FinalizeTestFramework() {
    ClearRegistry();
}

} // namespace TestFramework
