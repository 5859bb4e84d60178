#pragma once

// What the selection and view commands do to the test tree: check the failed tests alone,
// and fold the tree down to its suites; and what the keyboard does in place of the mouse
// on the views and the splitters: sort a view as a click on a header does, size a pane.
// Kept apart from the window so that each reads as the rule it is.

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"

#include <initializer_list>
#include <vector>

class QAbstractItemView;
class QSplitter;
class QTreeView;
class QWidget;

namespace GUITestRunner {

// Checks exactly the nodes of the recorded failures and the suites above them.
void CheckFailed(TTestTreeModel& model, const std::vector<TFailureRecord>& records);
// Shows the suites and hides the tests: a suite is expanded only when it holds suites.
void ShowSuitesOnly(QTreeView& tree, const TTestTreeModel& model);
// Expands every suite the filter shows, so its matches are in sight.
void ExpandShownSuites(QTreeView& tree, const TTestTreeModel& model);

// Sorts the view by the next shown column after the one it is sorted by, in the order a
// first click on that column's header gives. The test tree comes back to suite order after
// its last column; the failure list goes round its shown columns.
void SortByNextColumn(QTreeView& view);
// Reverses the view's sort as a second click on the sorted column's header does (suite
// order has no reverse).
void ReverseSortOrder(QTreeView& view);
// The view the sort commands act on: of `views`, the one with the focus, else the first.
QTreeView* SortTarget(std::initializer_list<QTreeView*> views);

// Gives pane `pane` of `splitter` a tenth of the splitter's length more (`steps` > 0) or
// less, taken from or given to the pane after it (the one before it, for the last pane);
// neither goes below its minimum.
void ResizePane(QSplitter& splitter, int pane, int steps);

// Shows which of the views has the focus: the one without it draws its selection in a
// muted colour (at any state of the window), the one with it in the highlight.
void ShowFocusBySelection(QAbstractItemView& view);

} // namespace GUITestRunner
