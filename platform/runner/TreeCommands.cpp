/*
 * Carries out commands on the whole test tree or a branch of it, setting check boxes through the
 * model and expansion through the view.
 */
#include "platform/runner/TreeCommands.h"

#include <QTreeView>

namespace GUITestRunner {

// Clearing first leaves exactly the recorded nodes and their ancestors checked. A record with a
// negative node adds nothing.
void CheckFailed(TTestTreeModel& model, const std::vector<TFailureRecord>& records) {
    model.SetAllChecked(false);
    for (const TFailureRecord& record : records) {
        for (int node = record.Node; node >= 0; node = model.ParentOf(node)) {
            model.SetChecked(node, true);
        }
    }
}

void CheckBranch(TTestTreeModel& model, int node, bool checked) {
    if (node < 0) {
        return;
    }
    // An explicit stack, so depth cannot exhaust the call stack.
    std::vector<int> pending{node};
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        model.SetChecked(next, checked);
        for (int i = 0; i < model.ChildCount(next); ++i) {
            pending.push_back(model.FirstChild(next) + i);
        }
    }
    // Clearing a branch leaves the ancestors alone, as other branches below them may still be
    // checked.
    if (checked) {
        for (int above = model.ParentOf(node); above >= 0; above = model.ParentOf(above)) {
            model.SetChecked(above, true);
        }
    }
}

void ShowSuitesOnly(QTreeView& tree, const TTestTreeModel& model) {
    tree.collapseAll();
    for (int node = 0; node < model.NodeCount(); ++node) {
        const int first = model.FirstChild(node);
        bool holdsSuites = false;
        // One child suite is enough to expand; a suite holding only tests stays collapsed.
        for (int i = 0; i < model.ChildCount(node) && !holdsSuites; ++i) {
            holdsSuites = !model.IsLeaf(first + i);
        }
        if (holdsSuites) {
            tree.expand(model.IndexOf(node));
        }
    }
}

} // namespace GUITestRunner
