#include "platform/runner/window/DensityView.h"

#include <algorithm>
#include <chrono>

namespace GUITestRunner {

using TestFramework::TFailureKind;
using TestFramework::TOutcome;
using TestFramework::TTestFailure;

namespace {

TTestStatus StatusOf(TOutcome outcome) {
    switch (outcome) {
    case TOutcome::Passed:
        return TTestStatus::Passed;
    case TOutcome::Failed:
        return TTestStatus::Failed;
    case TOutcome::Error:
        return TTestStatus::Error;
    case TOutcome::NotRun:
        break;
    }
    return TTestStatus::NotRun;
}

TTestFailure FailureOf(const TOutcomeRecord& test, const TestFramework::TProblem& problem) {
    TTestFailure failure;
    failure.Kind = problem.Kind;
    failure.TestName = test.Name;
    failure.ExceptionClass = problem.ExceptionClass;
    failure.Message = problem.Message;
    failure.File = problem.File;
    failure.Line = problem.Line;
    return failure;
}

} // namespace

std::string ConsolePath(const TTestTreeModel& model, int node) {
    std::vector<int> chain;
    // Node 0, the root, ends the climb and stays out of the name, so the root itself gives an
    // empty path. Names are gathered from leaf to top and joined in reverse.
    for (int n = node; n > 0; n = model.ParentOf(n)) {
        chain.push_back(n);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) {
            path += '.';
        }
        path += model.Test(*it).Name();
    }
    return path;
}

TDensityView::TDensityView(TTestTreeModel& model, TFailureView& failures)
    : model_(model)
    , list_(failures) {}

std::vector<std::string> TDensityView::Start(const std::vector<int>& densities, int own,
                                             const std::vector<int>& plan, bool names) {
    densities_ = densities;
    plan_ = plan;
    nodes_.clear();
    std::vector<std::string> paths;
    if (names) {
        paths.reserve(plan.size());
        for (int node : plan) {
            paths.push_back(ConsolePath(model_, node));
        }
    }
    pairs_ = static_cast<int>(densities.size() * plan.size());
    ended_ = failureCount_ = errorCount_ = 0;
    current_ = -1;
    broken_.clear();
    order_.clear();
    model_.ResetStatuses();
    model_.ShowDensities(densities, own);
    list_.Clear();
    list_.ShowDensityColumn(true);
    return paths;
}

int TDensityView::NodeOf(std::size_t index, const TOutcomeRecord& test) {
    // The console program runs the plan in the tree's order: the test at `index` is
    // mostly that of the plan, and checking it costs one path.
    const std::string path = test.Path();
    if (index < plan_.size() && ConsolePath(model_, plan_[index]) == path) {
        return plan_[index];
    }
    if (nodes_.empty()) {
        for (int node : plan_) {
            nodes_.emplace(ConsolePath(model_, node), node);
        }
    }
    const auto found = nodes_.find(path);
    return found == nodes_.end() ? -1 : found->second;
}

void TDensityView::TestStarted(int density, std::size_t index, const TOutcomeRecord& test) {
    const int node = NodeOf(index, test);
    current_ = node;
    if (node >= 0) {
        model_.SetDensityStatusQuietly(density, node, TTestStatus::Running, 0);
        if (model_.Status(node) == TTestStatus::NotRun) {
            model_.SetStatusQuietly(node, TTestStatus::Running);
        }
    }
}

void TDensityView::Record(int density, std::size_t index, int node, const TTestFailure& failure,
                          double ms) {
    TFailureRecord record{failure, node, ms};
    record.Density = densities_[static_cast<std::size_t>(density)];
    list_.Records().push_back(std::move(record));
    order_.emplace_back(static_cast<std::size_t>(density), index);
    (failure.Kind == TFailureKind::Failure ? failureCount_ : errorCount_) += 1;
}

void TDensityView::TestEnded(int density, std::size_t index, const TOutcomeRecord& test) {
    const int node = NodeOf(index, test);
    if (node >= 0) {
        ++ended_; // only planned pairs, so the count never passes the pairs planned
    }
    const double ms = std::chrono::duration<double, std::milli>(test.Duration).count();
    for (const TestFramework::TProblem& problem : test.Problems) {
        Record(density, index, node, FailureOf(test, problem), ms);
    }
    if (node < 0) {
        return; // a test the window did not ask for: its problems listed, not in the tree
    }
    const TTestStatus status = StatusOf(test.Outcome);
    model_.SetDensityStatusQuietly(density, node, status, ms);
    // The name column: the worst outcome at any density; the time column: their sum.
    const TTestStatus shown = model_.Status(node) == TTestStatus::Running
                                  ? status
                                  : std::max(model_.Status(node), status);
    model_.SetStatusQuietly(node, shown, model_.DurationMs(node) + ms);
    for (int n = model_.ParentOf(node); n >= 0 && status > TTestStatus::Passed;
         n = model_.ParentOf(n)) {
        if (model_.Status(n) < status) {
            model_.SetStatusQuietly(n, status);
        }
    }
}

void TDensityView::DensityBroke(int, const TRunRecord& result) {
    broken_.push_back(QString::fromStdString(result.Problem));
}

void TDensityView::Finish(const std::vector<TRunRecord>& results) {
    for (std::size_t d = 0; d < results.size() && d < densities_.size(); ++d) {
        const TRunRecord& result = results[d];
        if (result.Problem.empty()) {
            continue;
        }
        // The test that was running when the run broke is an error naming the death, in the
        // words of the console program (ConcludeBrokenRun); those never reached stay not run.
        for (std::size_t index = 0; index < result.Tests.size(); ++index) {
            const TOutcomeRecord& test = result.Tests[index];
            const int node = NodeOf(index, test);
            const auto broke = std::find_if(
                test.Problems.begin(), test.Problems.end(), [](const TestFramework::TProblem& p) {
                    return p.ExceptionClass == TestFramework::BrokenRunErrorClass;
                });
            if (node < 0 || broke == test.Problems.end()) {
                continue;
            }
            Record(static_cast<int>(d), index, node, FailureOf(test, *broke), 0);
            ++ended_;
            model_.SetDensityStatusQuietly(static_cast<int>(d), node, TTestStatus::Error, 0);
            model_.SetStatusQuietly(node, TTestStatus::Error);
        }
    }
    model_.RollUpDensityStatuses();
    Settle();
    model_.FlushChanges();
    SortFailures();
    current_ = -1;
}

void TDensityView::Settle() {
    const int count = static_cast<int>(densities_.size());
    // A test's name column: its worst failure or error at any density; else not run when
    // some density did not run it (a stopped run, a density that broke early); else passed.
    for (int node : plan_) {
        TTestStatus worst = TTestStatus::Passed;
        bool unrun = false;
        for (int d = 0; d < count; ++d) {
            const TTestStatus status = model_.DensityStatus(d, node);
            worst = std::max(worst, status);
            unrun = unrun || status == TTestStatus::NotRun;
        }
        model_.SetStatusQuietly(node, worst >= TTestStatus::Failed ? worst
                                      : unrun || count == 0        ? TTestStatus::NotRun
                                                                   : worst);
    }
    model_.RollUpSuiteStatuses();
    // A suite's column at a density by the same rule as the name column's: passed only
    // when everything below it passed there. Breadth first: backwards settles children
    // before their parents.
    std::vector<TTestStatus> children;
    for (int d = 0; d < count; ++d) {
        for (int node = model_.NodeCount() - 1; node >= 0; --node) {
            if (model_.IsLeaf(node)) {
                continue;
            }
            const int first = model_.FirstChild(node);
            const int last = first + model_.ChildCount(node);
            children.clear();
            for (int c = first; c < last; ++c) {
                children.push_back(model_.DensityStatus(d, c));
            }
            const TTestStatus status = TTestTreeModel::SuiteStatus(children);
            if (status != model_.DensityStatus(d, node)) {
                model_.SetDensityStatusQuietly(d, node, status, model_.DensityDurationMs(d, node));
            }
        }
    }
}

void TDensityView::SortFailures() {
    std::vector<TFailureRecord>& records = list_.Records();
    if (records.size() != order_.size() || std::is_sorted(order_.begin(), order_.end())) {
        return;
    }
    std::vector<std::size_t> by(records.size());
    for (std::size_t i = 0; i < by.size(); ++i) {
        by[i] = i;
    }
    std::stable_sort(by.begin(), by.end(),
                     [this](std::size_t a, std::size_t b) { return order_[a] < order_[b]; });
    std::vector<TFailureRecord> sorted;
    sorted.reserve(records.size());
    std::vector<std::pair<std::size_t, std::size_t>> order;
    order.reserve(order_.size());
    for (std::size_t i : by) {
        sorted.push_back(std::move(records[i]));
        order.push_back(order_[i]);
    }
    // Listed again from the first row, in the new order.
    list_.Clear();
    list_.Records() = std::move(sorted);
    order_ = std::move(order);
}

} // namespace GUITestRunner
