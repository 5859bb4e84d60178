#pragma once

// The window's view of a run at several densities: each test's outcome at each density in
// the tree's density columns (the name column takes the worst of them, or not run when it
// did not run at some density; the time column their sum), each failure in the failure
// list with its density, listed by density and then in run order once the run is over, and
// the counts of (density, test) pairs for the counters, the progress bar, the title and the
// status line.

#include "platform/runner/run/DensityStream.h"
#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"

#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

namespace GUITestRunner {

class TDensityView : public IDensityListener {
public:
    TDensityView(TTestTreeModel& model, TFailureView& failures);

    // A run of `plan` (leaf nodes) at `densities` starts: the tree shows their columns,
    // every status not run. With `names`, the paths to ask the console program for, in its
    // form (else none).
    std::vector<std::string> Start(const std::vector<int>& densities, int own,
                                   const std::vector<int>& plan, bool names);
    // The run is over: suites settle; at a density that broke, the test that was running is
    // an error naming the cause and those never reached stay not run, as the console program
    // counts them.
    void Finish(const std::vector<TRunRecord>& results);

    void TestStarted(int density, std::size_t index, const TOutcomeRecord& test) override;
    void TestEnded(int density, std::size_t index, const TOutcomeRecord& test) override;
    void DensityBroke(int density, const TRunRecord& result) override;

    int Pairs() const { return pairs_; }                         // (density, test) pairs planned
    int Tests() const { return static_cast<int>(plan_.size()); } // tests planned
    int Ended() const { return ended_; }                         // pairs ended
    int Failures() const { return failureCount_; }
    int Errors() const { return errorCount_; }
    // The sentences of the densities that broke, in the order they broke.
    const std::vector<QString>& Broken() const { return broken_; }
    // The test running last (-1: none), for "show tested node".
    int Current() const { return current_; }

private:
    // The node of the test the console program planned at `index`; -1 for none.
    int NodeOf(std::size_t index, const TOutcomeRecord& test);
    void Record(int density, std::size_t index, int node,
                const TestFramework::TTestFailure& failure, double ms);
    // The tests' statuses once every density is over: each test's name column and each
    // suite's, one density's column and all of them.
    void Settle();
    // The failure list by density, then in each density's run order, whatever order the
    // densities' children ended in.
    void SortFailures();

    TTestTreeModel& model_;
    TFailureView& list_;
    std::vector<int> densities_;
    std::vector<int> plan_;
    // The planned tests by the console program's path ("TTestUnitAppl.TestScaleValue"),
    // made only when its plan differs from the window's.
    std::unordered_map<std::string, int> nodes_;
    int pairs_ = 0;
    int ended_ = 0;
    int failureCount_ = 0;
    int errorCount_ = 0;
    int current_ = -1;
    std::vector<QString> broken_;
    // Per record of the failure list, in the order they came: its density's index and its
    // test's place in that density's plan.
    std::vector<std::pair<std::size_t, std::size_t>> order_;
};

// The console program's name of a test: the names below the root joined with '.'.
std::string ConsolePath(const TTestTreeModel& model, int node);

} // namespace GUITestRunner
