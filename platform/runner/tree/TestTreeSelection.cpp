// The tree's check boxes: what a click means, the partly-checked look of a suite, and the
// counts and the plan of the next run. A test runs only when it and every suite above it
// are checked, and (while a filter is set) when it is shown.

#include "platform/runner/tree/TestTreeModel.h"

namespace GUITestRunner {

// Each count is kept per node, so the window can ask for it on every change at no cost.
void TTestTreeModel::RecountAll() {
    for (TNode& node : nodes_) {
        const bool leaf = node.ChildCount == 0 && !node.Suite;
        node.Tests = leaf ? 1 : 0;
        node.Selected = leaf && node.Checked ? 1 : 0;
        node.Runnable = leaf && node.Checked && node.Shown ? 1 : 0;
    }
    // Breadth first, so going backwards finishes every child before its parent.
    for (int i = NodeCount() - 1; i >= 0; --i) {
        TNode& node = nodes_[i];
        if (!node.Checked) {
            node.Selected = 0;
            node.Runnable = 0;
        }
        if (node.Parent >= 0) {
            TNode& parent = nodes_[node.Parent];
            parent.Tests += node.Tests;
            parent.Selected += node.Selected;
            parent.Runnable += node.Runnable;
        }
    }
}

// After one node's own box changed: it and the suites above it, from their children.
void TTestTreeModel::Recount(int node) {
    for (int n = node; n >= 0; n = nodes_[n].Parent) {
        TNode& target = nodes_[n];
        if (IsLeaf(n)) {
            target.Selected = target.Checked ? 1 : 0;
            target.Runnable = target.Checked && target.Shown ? 1 : 0;
            continue;
        }
        int selected = 0;
        int runnable = 0;
        for (int c = target.FirstChild; c < target.FirstChild + target.ChildCount; ++c) {
            selected += nodes_[c].Selected;
            runnable += nodes_[c].Runnable;
        }
        target.Selected = target.Checked ? selected : 0;
        target.Runnable = target.Checked ? runnable : 0;
    }
}

Qt::CheckState TTestTreeModel::DisplayedCheckState(int node) const {
    const TNode& n = nodes_[node];
    if (!n.Checked) {
        return Qt::Unchecked;
    }
    // A test, or a suite with no test below it, shows its own box.
    if (n.Tests == 0 || IsLeaf(node) || n.Selected == n.Tests) {
        return Qt::Checked;
    }
    return n.Selected == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

// A node's box and the boxes of the suites above it, which show what is below them.
void TTestTreeModel::AnnounceCheckStates(int node) {
    for (int n = node; n >= 0; n = nodes_[n].Parent) {
        const QModelIndex index = IndexOf(n);
        if (index.isValid()) {
            emit dataChanged(index, index, {Qt::CheckStateRole});
        }
    }
}

// Every shown row, one announcement per block of siblings.
void TTestTreeModel::AnnounceAllCheckStates() {
    if (nodes_.empty() || !nodes_[0].Shown) {
        return;
    }
    const QModelIndex root = IndexOf(0);
    emit dataChanged(root, root, {Qt::CheckStateRole});
    for (int i = 0; i < NodeCount(); ++i) {
        const TNode& node = nodes_[i];
        if (node.Shown && node.ShownCount > 0) {
            const QModelIndex parent = IndexOf(i);
            emit dataChanged(index(0, NameColumn, parent),
                             index(node.ShownCount - 1, NameColumn, parent), {Qt::CheckStateRole});
        }
    }
}

void TTestTreeModel::SetChecked(int node, bool checked) {
    if (nodes_[node].Checked == checked) {
        return;
    }
    nodes_[node].Checked = checked;
    Recount(node);
    AnnounceCheckStates(node);
}

void TTestTreeModel::Tick(int node, bool checked) {
    std::vector<int> pending{node};
    while (!pending.empty()) {
        const int n = pending.back();
        pending.pop_back();
        nodes_[n].Checked = checked;
        for (int i = 0; i < nodes_[n].ChildCount; ++i) {
            pending.push_back(nodes_[n].FirstChild + i);
        }
    }
    if (checked) {
        for (int n = nodes_[node].Parent; n >= 0; n = nodes_[n].Parent) {
            nodes_[n].Checked = true;
        }
    }
    RecountAll();
    AnnounceAllCheckStates();
}

void TTestTreeModel::SetAllChecked(bool checked) {
    for (TNode& node : nodes_) {
        node.Checked = checked;
    }
    RecountAll();
    AnnounceAllCheckStates();
}

std::vector<int> TTestTreeModel::RunPlan() const {
    std::vector<int> plan;
    if (nodes_.empty()) {
        return plan;
    }
    plan.reserve(static_cast<std::size_t>(RunnableTestCount()));
    // Depth first in suite order, into runnable branches only.
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        if (nodes_[node].Runnable == 0) {
            continue;
        }
        if (IsLeaf(node)) {
            plan.push_back(node);
        }
        for (int i = nodes_[node].ChildCount - 1; i >= 0; --i) {
            pending.push_back(nodes_[node].FirstChild + i);
        }
    }
    return plan;
}

void TTestTreeModel::EnablePlan(const std::vector<int>& plan) {
    std::vector<bool> enabled(nodes_.size(), false);
    for (int node : plan) {
        for (int n = node; n >= 0 && !enabled[n]; n = nodes_[n].Parent) {
            enabled[n] = true;
        }
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        nodes_[i].Test->SetEnabled(enabled[i]);
    }
}

} // namespace GUITestRunner
