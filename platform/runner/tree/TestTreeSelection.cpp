// The tree's check boxes: what a click means, the partly-checked look of a suite, and the
// counts and the plan of the next run. A test runs only when it and every suite above it
// are checked, and (while a filter is set) when it is shown.

#include "platform/runner/tree/TestTreeModel.h"

#include <algorithm>
#include <utility>

namespace GUITestRunner {

// Each count is kept per node, so the window can ask for it on every change at no cost.
void TTestTreeModel::RecountAll() {
    shownTests_ = 0;
    for (TNode& node : nodes_) {
        const bool leaf = node.ChildCount == 0 && !node.Suite;
        shownTests_ += leaf && node.Shown ? 1 : 0;
        node.Tests = leaf ? 1 : 0;
        node.SelectedBelow = leaf ? 1 : 0;
        node.RunnableBelow = leaf && node.Shown ? 1 : 0;
    }
    // Breadth first, so going backwards finishes every child before its parent.
    for (int i = NodeCount() - 1; i >= 0; --i) {
        TNode& node = nodes_[i];
        node.Selected = node.Checked ? node.SelectedBelow : 0;
        node.Runnable = node.Checked ? node.RunnableBelow : 0;
        if (node.Parent >= 0) {
            TNode& parent = nodes_[node.Parent];
            parent.Tests += node.Tests;
            parent.SelectedBelow += node.Selected;
            parent.RunnableBelow += node.Runnable;
        }
    }
}

// A node's counts changed by the deltas: the suites above it follow, as far as they change
// (an unchecked suite counts nothing below it). With `checkAbove`, they are ticked on the
// way. Costs the depth of the tree.
void TTestTreeModel::CountUp(int node, int selected, int runnable, bool checkAbove) {
    for (int n = nodes_[node].Parent; n >= 0; n = nodes_[n].Parent) {
        TNode& suite = nodes_[n];
        if (selected == 0 && runnable == 0 && (!checkAbove || suite.Checked)) {
            return;
        }
        const int oldSelected = suite.Selected;
        const int oldRunnable = suite.Runnable;
        suite.SelectedBelow += selected;
        suite.RunnableBelow += runnable;
        suite.Checked = suite.Checked || checkAbove;
        suite.Selected = suite.Checked ? suite.SelectedBelow : 0;
        suite.Runnable = suite.Checked ? suite.RunnableBelow : 0;
        selected = suite.Selected - oldSelected;
        runnable = suite.Runnable - oldRunnable;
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

// The boxes a change can have touched: the suites above `node` (each shows what is below
// it), and with `below` every row under it, one announcement per block of siblings. Then
// one CheckStatesChanged for whoever counts. Costs the rows announced, not the tree.
void TTestTreeModel::AnnounceCheckStates(int node, bool below) {
    for (int n = node; n >= 0; n = nodes_[n].Parent) {
        const QModelIndex index = IndexOf(n);
        if (index.isValid()) {
            emit dataChanged(index, index, {Qt::CheckStateRole});
        }
    }
    if (below && nodes_[node].Shown) {
        // Depth first in view order, so each block lies near the last for the view.
        std::vector<int> pending{node};
        while (!pending.empty()) {
            const TNode& owner = nodes_[pending.back()];
            const QModelIndex parent = IndexOf(pending.back());
            pending.pop_back();
            if (owner.ShownCount == 0) {
                continue;
            }
            emit dataChanged(index(0, NameColumn, parent),
                             index(owner.ShownCount - 1, NameColumn, parent), {Qt::CheckStateRole});
            for (int row = owner.ShownCount - 1; row >= 0; --row) {
                const int child = shown_[static_cast<std::size_t>(owner.ShownFirst + row)];
                if (nodes_[child].ShownCount > 0) {
                    pending.push_back(child);
                }
            }
        }
    }
    emit CheckStatesChanged();
}

void TTestTreeModel::SetChecked(int node, bool checked) {
    TNode& target = nodes_[node];
    if (target.Checked == checked) {
        return;
    }
    const int oldSelected = target.Selected;
    const int oldRunnable = target.Runnable;
    target.Checked = checked;
    target.Selected = checked ? target.SelectedBelow : 0;
    target.Runnable = checked ? target.RunnableBelow : 0;
    CountUp(node, target.Selected - oldSelected, target.Runnable - oldRunnable, false);
    AnnounceCheckStates(node, false);
}

void TTestTreeModel::Tick(int node, bool checked) {
    const int oldSelected = nodes_[node].Selected;
    const int oldRunnable = nodes_[node].Runnable;
    // Breadth first, the branch's nodes at each depth are one run of the array, and the
    // children of a run are the next run: the branch is a run per level, walked in order.
    std::vector<std::pair<int, int>> levels{{node, node + 1}};
    for (;;) {
        const auto [first, end] = levels.back();
        const int childrenFirst = nodes_[first].FirstChild;
        const int childrenEnd = nodes_[end - 1].FirstChild + nodes_[end - 1].ChildCount;
        if (childrenFirst == childrenEnd) {
            break;
        }
        levels.emplace_back(childrenFirst, childrenEnd);
    }
    // The deepest level first, so every child is counted before its parent.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        for (int n = level->first; n < level->second; ++n) {
            TNode& target = nodes_[n];
            target.Checked = checked;
            if (!IsLeaf(n)) {
                target.SelectedBelow = 0;
                target.RunnableBelow = 0;
                for (int c = target.FirstChild; c < target.FirstChild + target.ChildCount; ++c) {
                    target.SelectedBelow += nodes_[c].Selected;
                    target.RunnableBelow += nodes_[c].Runnable;
                }
            }
            target.Selected = checked ? target.SelectedBelow : 0;
            target.Runnable = checked ? target.RunnableBelow : 0;
        }
    }
    // Checking a node makes it run: every suite above it is checked too.
    CountUp(node, nodes_[node].Selected - oldSelected, nodes_[node].Runnable - oldRunnable,
            checked);
    AnnounceCheckStates(node, true);
}

void TTestTreeModel::SetAllChecked(bool checked) {
    if (!nodes_.empty()) {
        Tick(0, checked);
    }
}

template <class Plan>
void TTestTreeModel::FillRunPlan(Plan& plan, TestFramework::TRunPlan* runPlan) const {
    if (nodes_.empty()) {
        return;
    }
    plan.reserve(static_cast<std::size_t>(RunnableTestCount()));
    if (runPlan) {
        // It holds the suites it enters as well as the tests: the nodes are its bound, and a
        // vector that outgrows its reserve copies itself whole into fresh pages.
        runPlan->Reserve(nodes_.size());
    }
    // Depth first in suite order, into runnable branches only: the order a run enters them.
    // The path from the root with the next child of each suite on it: as deep as the tree,
    // not an entry per child still to visit.
    struct TStep {
        int Node;
        int NextChild;
    };
    std::vector<TStep> path;
    // Whether the run enters `node` and then its children.
    const auto enter = [&](int node) {
        if (nodes_[node].Runnable == 0) {
            return false;
        }
        if (runPlan) {
            runPlan->Enter(*nodes_[node].Test, IsLeaf(node));
        }
        if (IsLeaf(node)) {
            plan.push_back(node);
        }
        return nodes_[node].ChildCount > 0;
    };
    if (enter(0)) {
        path.push_back({0, 0});
    }
    while (!path.empty()) {
        TStep& step = path.back();
        const TNode& suite = nodes_[step.Node];
        if (step.NextChild == suite.ChildCount) {
            path.pop_back();
            continue;
        }
        const int child = suite.FirstChild + step.NextChild++;
        if (enter(child)) {
            path.push_back({child, 0});
        }
    }
}

std::vector<int> TTestTreeModel::RunPlan(TestFramework::TRunPlan* runPlan) const {
    std::vector<int> plan;
    FillRunPlan(plan, runPlan);
    return plan;
}

void TTestTreeModel::RunPlan(TPlanNodes& plan, TestFramework::TRunPlan& runPlan) const {
    plan.clear();
    FillRunPlan(plan, &runPlan);
}

TestFramework::TRunPlan TTestTreeModel::PlanOf(const std::vector<int>& plan) const {
    TestFramework::TRunPlan runPlan;
    std::vector<const TestFramework::ITest*> chain;
    for (const int node : plan) {
        chain.clear();
        for (int n = node; n >= 0; n = nodes_[n].Parent) {
            chain.push_back(nodes_[n].Test);
        }
        std::reverse(chain.begin(), chain.end());
        runPlan.Add(chain);
    }
    return runPlan;
}

} // namespace GUITestRunner
