#pragma once

// What the selection and view commands do to the test tree: check the failed tests alone,
// and fold the tree down to its suites. Kept apart from the window so that each reads as
// the rule it is.

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"

#include <vector>

class QTreeView;

namespace GUITestRunner {

// Checks exactly the nodes of the recorded failures and the suites above them.
void CheckFailed(TTestTreeModel& model, const std::vector<TFailureRecord>& records);
// Shows the suites and hides the tests: a suite is expanded only when it holds suites.
void ShowSuitesOnly(QTreeView& tree, const TTestTreeModel& model);
// Expands every suite the filter shows, so its matches are in sight.
void ExpandShownSuites(QTreeView& tree, const TTestTreeModel& model);

} // namespace GUITestRunner
