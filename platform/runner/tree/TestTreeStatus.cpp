// Statuses and times of the tree's nodes during and after a run. Changes are collected per
// block of sibling rows and announced together, so a run of thousands of tests repaints
// the tree a few times a second, not once per test.

#include "platform/runner/tree/TestTreeModel.h"

#include <algorithm>
#include <utility>

namespace GUITestRunner {

// Remembers the node's row, in the rows a view sees, for the next FlushChanges.
void TTestTreeModel::MarkDirty(int node) {
    TNode& target = nodes_[node];
    if (!target.Shown) {
        return; // no row to repaint; a filter that shows it lays the rows out anew
    }
    if (target.Parent < 0) {
        rootDirty_ = true;
        return;
    }
    TNode& parent = nodes_[target.Parent];
    if (parent.DirtyLast < 0) {
        parent.DirtyFirst = target.ShownRow;
        parent.DirtyLast = target.ShownRow;
        dirtyParents_.push_back(target.Parent);
        return;
    }
    parent.DirtyFirst = std::min(parent.DirtyFirst, target.ShownRow);
    parent.DirtyLast = std::max(parent.DirtyLast, target.ShownRow);
}

void TTestTreeModel::SettleDurations() {
    for (const auto& [suite, deltaMs] : unsettled_) {
        for (int n = suite; n >= 0; n = nodes_[n].Parent) {
            durations_[static_cast<std::size_t>(n)] += deltaMs;
            MarkDirty(n);
        }
    }
    unsettled_.clear();
}

void TTestTreeModel::SetStatusQuietly(int node, TTestStatus status) {
    if (ChangeStatus(node, status)) {
        MarkDirty(node);
    }
}

void TTestTreeModel::SetStatusQuietly(int node, TTestStatus status, double durationMs) {
    const bool changed = ChangeStatus(node, status);
    // A suite's time is always the sum of its tests': the change is added to the suites
    // above when their time is next asked for or shown (SettleDurations).
    double& time = durations_[static_cast<std::size_t>(node)];
    if (!IsLeaf(node) || durationMs == time) {
        if (changed) {
            MarkDirty(node);
        }
        return;
    }
    const double deltaMs = durationMs - time;
    time = durationMs;
    MarkDirty(node); // once for both: a test's end changes its status and its time
    const int parent = nodes_[node].Parent;
    if (parent < 0) {
        return;
    }
    if (!unsettled_.empty() && unsettled_.back().first == parent) {
        unsettled_.back().second += deltaMs;
    } else {
        unsettled_.emplace_back(parent, deltaMs);
    }
}

void TTestTreeModel::FlushChanges() {
    if (startedRow_ >= 0) {
        MarkDirty(std::exchange(startedRow_, -1));
    }
    SettleDurations();
    const std::vector<int> parents = std::move(dirtyParents_);
    dirtyParents_.clear();
    const QList<int> roles{Qt::DecorationRole, Qt::DisplayRole};
    if (rootDirty_) {
        rootDirty_ = false;
        emit dataChanged(IndexOf(0, NameColumn), IndexOf(0, columnCount() - 1), roles);
    }
    for (int parent : parents) {
        TNode& owner = nodes_[parent];
        const QModelIndex parentIndex = IndexOf(parent);
        const int first = owner.DirtyFirst;
        const int last = owner.DirtyLast;
        owner.DirtyLast = -1;
        emit dataChanged(index(first, NameColumn, parentIndex),
                         index(last, columnCount() - 1, parentIndex), roles);
    }
}

void TTestTreeModel::ResetStatuses() {
    unsettled_.clear(); // every time goes back to 0
    for (int i = 0; i < NodeCount(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (statuses_[at] != TTestStatus::NotRun || durations_[at] != 0) {
            statuses_[at] = TTestStatus::NotRun;
            durations_[at] = 0;
            MarkDirty(i);
        }
    }
    failedTests_ = 0;
    FlushChanges();
}

void TTestTreeModel::ResetStatuses(std::span<const int> tests) {
    for (int node : tests) {
        SetStatusQuietly(node, TTestStatus::NotRun, 0);
    }
    RollUpSuiteStatuses();
    FlushChanges();
}

void TTestTreeModel::RollUpSuiteStatuses() {
    // A tree that is one test: only that test can have been left running.
    if (suites_.empty() && !nodes_.empty() && statuses_[0] == TTestStatus::Running) {
        SetStatusQuietly(0, TTestStatus::NotRun);
    }
    // Breadth first: going backwards settles every child before its parent. Each test is
    // visited once, as a child of its suite.
    for (auto it = suites_.rbegin(); it != suites_.rend(); ++it) {
        const int node = *it;
        for (int c = FirstChild(node); c < FirstChild(node) + ChildCount(node); ++c) {
            if (statuses_[static_cast<std::size_t>(c)] == TTestStatus::Running && IsLeaf(c)) {
                SetStatusQuietly(c, TTestStatus::NotRun);
            }
        }
        // The children are contiguous: their statuses are one span.
        SetStatusQuietly(node, SuiteStatus(std::span<const TTestStatus>(
                                   statuses_.data() + FirstChild(node),
                                   static_cast<std::size_t>(ChildCount(node)))));
    }
}

TTestStatus TTestTreeModel::SuiteStatus(std::span<const TTestStatus> children) {
    TTestStatus worst = TTestStatus::NotRun;
    bool unrun = children.empty();
    bool running = false;
    for (const TTestStatus status : children) {
        worst = std::max(worst, status);
        unrun = unrun || status == TTestStatus::NotRun;
        running = running || status == TTestStatus::Running;
    }
    return worst >= TTestStatus::Failed ? worst
           : unrun                      ? TTestStatus::NotRun
           : running                    ? TTestStatus::Running
                                        : worst;
}

std::vector<int> TTestTreeModel::FailedTests() const {
    std::vector<int> failed;
    std::vector<int> pending;
    if (!nodes_.empty()) {
        pending.push_back(0);
    }
    // Depth first, children in suite order: the order a run takes.
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        const TTestStatus status = Status(node);
        if (IsLeaf(node) && (status == TTestStatus::Failed || status == TTestStatus::Error)) {
            failed.push_back(node);
        }
        for (int i = ChildCount(node) - 1; i >= 0; --i) {
            pending.push_back(FirstChild(node) + i);
        }
    }
    return failed;
}

QString TTestTreeModel::DurationText(double durationMs) {
    if (durationMs < 10) {
        return QStringLiteral("%1 ms").arg(durationMs, 0, 'f', 2);
    }
    if (durationMs < 1000) {
        return QStringLiteral("%1 ms").arg(durationMs, 0, 'f', 0);
    }
    return QStringLiteral("%1 s").arg(durationMs / 1000, 0, 'f', 2);
}

} // namespace GUITestRunner
