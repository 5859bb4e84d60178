// Statuses and times of the tree's nodes during and after a run. Changes are collected per
// block of sibling rows and announced together, so a run of thousands of tests repaints
// the tree a few times a second, not once per test.

#include "platform/runner/tree/TestTreeModel.h"

#include <algorithm>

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

void TTestTreeModel::AddDuration(int node, double deltaMs) {
    if (deltaMs == 0) {
        return;
    }
    for (int n = node; n >= 0; n = nodes_[n].Parent) {
        nodes_[n].DurationMs += deltaMs;
        MarkDirty(n);
    }
}

namespace {

bool Failed(TTestStatus status) {
    return status == TTestStatus::Failed || status == TTestStatus::Error;
}

} // namespace

void TTestTreeModel::SetStatusQuietly(int node, TTestStatus status) {
    TNode& target = nodes_[node];
    if (target.Status == status) {
        return;
    }
    if (IsLeaf(node)) {
        failedTests_ += int{Failed(status)} - int{Failed(target.Status)};
    }
    target.Status = status;
    MarkDirty(node);
}

void TTestTreeModel::SetStatusQuietly(int node, TTestStatus status, double durationMs) {
    SetStatusQuietly(node, status);
    // A suite's time is always the sum of its tests'.
    if (IsLeaf(node)) {
        AddDuration(node, durationMs - nodes_[node].DurationMs);
    }
}

void TTestTreeModel::FlushChanges() {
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
    for (int i = 0; i < NodeCount(); ++i) {
        if (nodes_[i].Status != TTestStatus::NotRun || nodes_[i].DurationMs != 0) {
            nodes_[i].Status = TTestStatus::NotRun;
            nodes_[i].DurationMs = 0;
            MarkDirty(i);
        }
    }
    failedTests_ = 0;
    FlushChanges();
}

void TTestTreeModel::ResetStatuses(const std::vector<int>& tests) {
    for (int node : tests) {
        SetStatusQuietly(node, TTestStatus::NotRun, 0);
    }
    RollUpSuiteStatuses();
    FlushChanges();
}

void TTestTreeModel::RollUpSuiteStatuses() {
    // Breadth first: going backwards settles every child before its parent.
    for (int node = NodeCount() - 1; node >= 0; --node) {
        if (IsLeaf(node)) {
            if (nodes_[node].Status == TTestStatus::Running) {
                SetStatusQuietly(node, TTestStatus::NotRun);
            }
            continue;
        }
        TTestStatus worst = TTestStatus::NotRun;
        for (int c = FirstChild(node); c < FirstChild(node) + ChildCount(node); ++c) {
            worst = std::max(worst, nodes_[c].Status);
        }
        SetStatusQuietly(node, worst);
    }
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
        const TTestStatus status = nodes_[node].Status;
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
