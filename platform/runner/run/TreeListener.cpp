/*
 * Turns the events of a run into node statuses, times and failure records. Start must come before
 * the first test; StartTest then finds the test's node, failures raise its status and its suites',
 * and TestFinished settles status and time. current_ and firstRecord_ tie the events of one test
 * together.
 */
#include "platform/runner/run/TreeListener.h"

#include <algorithm>
#include <chrono>

namespace GUITestRunner {

using TestFramework::ITest;
using TestFramework::TTestFailure;

TTreeListener::TTreeListener(TTestTreeModel& model, std::vector<TFailureRecord>& records)
    : model_(model)
    , records_(records) {}

void TTreeListener::Start(std::span<const int> plan, bool keepOthers) {
    plan_ = plan;
    inRun_ = true;
    cursor_ = 0;
    current_ = -1;
    firstRecord_ = records_.size();
    if (keepOthers) {
        model_.ResetStatuses(plan);
    } else {
        model_.ResetStatuses();
    }
}

void TTreeListener::Finish() {
    model_.RollUpSuiteStatuses(); // a test still running when the run ended was not run
    current_ = -1;
    plan_ = {};
    inRun_ = false;
}

void TTreeListener::EndRun(const TestFramework::TTestResult&) {
    Finish();
}

// Climbs towards the root and stops at the first node whose status is at least as high, so the
// order of TTestStatus matters: a failure leaves a suite already at Error alone.
void TTreeListener::Escalate(int node, TTestStatus status) {
    for (; node >= 0 && model_.Status(node) < status; node = model_.ParentOf(node)) {
        model_.SetStatusQuietly(node, status);
    }
}

// Without a node the failure is still recorded, with -1, but the tree stays as it is.
void TTreeListener::Record(const TTestFailure& failure, TTestStatus status) {
    records_.push_back({failure, current_});
    if (current_ >= 0) {
        Escalate(current_, status);
    }
}

void TTreeListener::StartTest(const ITest& test) {
    // The run follows the plan; a test outside it (added during the run) has no node.
    std::size_t at = cursor_;
    // With plan {4, 7, 9} and the cursor at 1, node 9's test moves the cursor to 3. A test not
    // found leaves the cursor in place, so later ones still match.
    while (at < plan_.size() && &model_.Test(plan_[at]) != &test) {
        ++at;
    }
    current_ = at < plan_.size() ? plan_[at] : -1;
    firstRecord_ = records_.size();
    if (current_ >= 0) {
        cursor_ = at + 1;
        if (model_.Status(current_) < TTestStatus::Running) {
            model_.SetRunningQuietly(current_);
            Escalate(model_.ParentOf(current_), TTestStatus::Running);
        }
    }
}

void TTreeListener::AddFailure(const TTestFailure& failure) {
    Record(failure, TTestStatus::Failed);
}

void TTreeListener::AddError(const TTestFailure& error) {
    Record(error, TTestStatus::Error);
}

void TTreeListener::TestFinished(const TestFramework::TTestRecord& record) {
    const double ms = std::chrono::duration<double, std::milli>(record.Duration).count();
    for (std::size_t i = firstRecord_; i < records_.size(); ++i) {
        records_[i].DurationMs = ms;
    }
    // Moves the mark past this test's records, so that its time is not written to later ones.
    firstRecord_ = records_.size();
    if (current_ >= 0) {
        // Passed unless a failure or an error escalated it while it ran.
        const TTestStatus status = model_.Status(current_);
        model_.SetStatusQuietly(current_,
                                status == TTestStatus::Running ? TTestStatus::Passed : status, ms);
    }
}

} // namespace GUITestRunner
