#pragma once

// A run of the tests chosen in the tree: the controller builds the plan, reports the run
// to its listeners (the window is one of them), stops on request and lets the display
// repaint between tests, at most every RepaintIntervalMs so that a run of many short tests
// spends its time in the tests. It knows nothing of widgets.

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/testing/TestFramework.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace GUITestRunner {

inline constexpr qint64 RepaintIntervalMs = 80;

// What a run asks of the window around it.
struct TRunDisplay {
    std::function<void()> Starting;       // the run is about to start: show it
    std::function<void()> Refresh;        // bring the display up to date
    std::function<void()> Ended;          // the run is over, however it ended
    std::function<bool()> CloseRequested; // the user asked to close: the run stops
};

class TRunController : private TestFramework::ITestListener {
public:
    explicit TRunController(TTestTreeModel& model);
    ~TRunController() override;

    // Runs `plan` (leaf nodes), or without one the tests the tree would run next (ticked,
    // under ticked suites, shown by the filter), in suite order, inside this call.
    // `listeners` hear every event of the run before the controller.
    void Run(std::span<TestFramework::ITestListener* const> listeners, const TRunDisplay& display,
             bool breakOnFailures, std::optional<std::vector<int>> plan = std::nullopt);
    // The run ends before its next test.
    void Stop();

    bool Running() const { return running_; }
    // The result of the run in progress or of the last one (null before the first).
    const TestFramework::TTestResult* Result() const { return result_.get(); }
    // The same, for outputs that report into the run (from the display's Starting on).
    TestFramework::TTestResult* Result() { return result_.get(); }
    // The same, to keep after the next run has started.
    std::shared_ptr<const TestFramework::TTestResult> SharedResult() const { return result_; }
    // The leaf nodes the run executes, in order.
    const TTestTreeModel::TPlanNodes& Plan() const { return plan_; }
    // Tests ended so far.
    int Done() const { return done_; }
    qint64 ElapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }

private:
    void BuildPlan(std::optional<std::vector<int>> plan);
    // Refreshes the display; between tests also lets Qt handle its events (paint, the
    // Stop command, a close request), but never the application object's posted requests.
    void Repaint(bool handleEvents);
    void MaybeRepaint();
    void StopIfCloseRequested();

    void AddFailure(const TestFramework::TTestFailure& failure) override;
    void AddError(const TestFramework::TTestFailure& error) override;
    void EndTest(const TestFramework::ITest& test) override;
    // A repaint restarts the result's clock; otherwise nothing here takes time.
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override {
        // Between tests is the place to repaint: a test's start follows the last one's end
        // with no clock read between them, so it would find nothing new.
        return TestFramework::EndTestEvent;
    }

    TTestTreeModel& model_;
    std::shared_ptr<TestFramework::TTestResult> result_;
    TTestTreeModel::TPlanNodes plan_;
    TestFramework::TRunPlan runPlan_;
    const TRunDisplay* display_ = nullptr;
    bool breakOnFailures_ = false;
    bool running_ = false;
    int done_ = 0;
    QElapsedTimer clock_;
    // Compared with the result's own clock readings, so a test costs no reading of ours.
    std::chrono::steady_clock::time_point lastPaint_;
};

} // namespace GUITestRunner
