#pragma once

// The window's listener of a run: the tree's statuses and times follow the tests as they
// start and end (a suite shows the worst outcome below it and the sum of the times), and each
// failure and error is recorded with its node for the failure list.

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/testing/TestFramework.h"

#include <span>
#include <vector>

namespace GUITestRunner {

class TTreeListener : public TestFramework::ITestListener {
public:
    TTreeListener(TTestTreeModel& model, std::vector<TFailureRecord>& records);

    // A run of `plan` (leaf nodes in run order) starts; the plan must outlive the run.
    // Every node goes back to not run, or with `keepOthers` only the plan's tests.
    void Start(std::span<const int> plan, bool keepOthers = false);
    // The run is over: a test left running shows as not run, and each suite takes the
    // worst outcome below it. The run-ended event does it; the window calls it only for a
    // run that an exception ended, which tells no listener (InRun is then still true).
    void Finish();
    bool InRun() const { return inRun_; }
    // The node of the test running now (-1: none).
    int Current() const { return current_; }

    void StartTest(const TestFramework::ITest& test) override;
    void AddFailure(const TestFramework::TTestFailure& failure) override;
    void AddError(const TestFramework::TTestFailure& error) override;
    // The test's time, in the tree and in its failure records.
    // (A success is painted there too: nothing is painted at a success or a test's end.)
    void TestFinished(const TestFramework::TTestRecord& record) override;
    // The tree's last update of a run: Finish.
    void EndRun(const TestFramework::TTestResult& result) override;
    // Between tests it only marks rows; the controller repaints them.
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override {
        return TestFramework::StartTestEvent | TestFramework::TestFinishedEvent;
    }

private:
    void Escalate(int node, TTestStatus status);
    void Record(const TestFramework::TTestFailure& failure, TTestStatus status);

    TTestTreeModel& model_;
    std::vector<TFailureRecord>& records_;
    std::span<const int> plan_;
    bool inRun_ = false;
    std::size_t cursor_ = 0;
    // The first failure record of the test running now.
    std::size_t firstRecord_ = 0;
    int current_ = -1;
};

} // namespace GUITestRunner
