/*
 * Changes the test tree's check marks and folding by walking the model's node numbers, from 0 to
 * NodeCount() for the view and upwards through ParentOf for the checks.
 */
#include "platform/runner/window/TreeCommands.h"

#include <QTreeView>

namespace GUITestRunner {

// Everything is unchecked first, so earlier marks don't survive. Each record's node is then
// checked along with its ancestors until ParentOf gives a negative number; a record whose own node
// is negative checks nothing.
void CheckFailed(TTestTreeModel& model, const std::vector<TFailureRecord>& records) {
    model.SetAllChecked(false);
    for (const TFailureRecord& record : records) {
        for (int node = record.Node; node >= 0; node = model.ParentOf(node)) {
            model.SetChecked(node, true);
        }
    }
}

void ShowSuitesOnly(QTreeView& tree, const TTestTreeModel& model) {
    tree.collapseAll();
    for (int node = 0; node < model.NodeCount(); ++node) {
        const int first = model.FirstChild(node);
        bool holdsSuites = false;
        // Children are numbered consecutively from FirstChild, and the search stops at the first
        // one that is a suite.
        for (int i = 0; i < model.ChildCount(node) && !holdsSuites; ++i) {
            holdsSuites = !model.IsLeaf(first + i);
        }
        if (holdsSuites) {
            tree.expand(model.IndexOf(node));
        }
    }
}

// Qt's expandAll lays out every row again, 100,000 of them at every keystroke: only when a
// shown suite is still folded.
void ExpandShownSuites(QTreeView& tree, const TTestTreeModel& model) {
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.IsLeaf(node) || !model.IsShown(node)) {
            continue;
        }
        const QModelIndex index = model.IndexOf(node);
        if (model.hasChildren(index) && !tree.isExpanded(index)) {
            tree.expandAll();
            return;
        }
    }
}

} // namespace GUITestRunner
