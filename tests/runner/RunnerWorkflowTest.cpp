// The runner window's everyday workflows: choosing tests by ticking and filtering, times
// in the tree and the failure list, running the failed tests again, following a failure
// to its source, the outcome in the title, saving the results, and stopping a run.

#include "RunnerFixture.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QTreeView>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestStatus;
using GUITestRunner::TTestTreeModel;

namespace {

// Node numbers of ThreeLevelTree: breadth first.
enum Node { Root, Fake, Passing, TestPass, TestFail, TestError, TestOther, TestOne, TestTwo };

QString SelectionCount(const TGUITestRunner& form) {
    return form.Counter("SelectionCount")->text();
}

// A click on a node's check box, as the view sends it.
void Click(TGUITestRunner& form, int node, Qt::CheckState state) {
    TTestTreeModel& model = form.Model();
    ASSERT_TRUE(model.setData(model.IndexOf(node), state, Qt::CheckStateRole)) << node;
}

class RunnerWorkflow : public RunnerFixture {};

} // namespace

// After Deselect all, ticking one test must make it run: its suites get ticked too, and
// Run, the count and the status line follow every change.
TEST_F(RunnerWorkflow, TickingATestAfterDeselectAllRunsExactlyThatTest) {
    TGUITestRunner& form = NewRunner();
    QAction* run = form.Action("RunAction");
    EXPECT_EQ(SelectionCount(form), "6 of 6 tests selected");

    form.Action("DeselectAllAction")->trigger();
    EXPECT_FALSE(run->isEnabled());
    EXPECT_EQ(SelectionCount(form), "0 of 6 tests selected");
    EXPECT_EQ(form.StatusMessage(), "Nothing to run: no test is ticked");

    Click(form, TestOne, Qt::Checked);
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(SelectionCount(form), "1 of 6 tests selected");
    EXPECT_EQ(form.StatusMessage(), "Ready");
    EXPECT_EQ(form.Model().data(form.Model().IndexOf(Passing), Qt::CheckStateRole).toInt(),
              Qt::PartiallyChecked);

    run->trigger();
    ASSERT_NE(form.LastResult(), nullptr);
    ASSERT_EQ(form.LastResult()->Records().size(), 1u);
    EXPECT_EQ(form.LastResult()->Records()[0].Test.get(), &form.Model().Test(TestOne));
    EXPECT_EQ(form.Model().Status(TestOne), TTestStatus::Passed);
    EXPECT_EQ(form.Model().Status(TestTwo), TTestStatus::NotRun);
}

TEST_F(RunnerWorkflow, UntickingTheLastTickedTestDisablesRun) {
    TGUITestRunner& form = NewRunner();
    form.Action("DeselectAllAction")->trigger();
    Click(form, TestPass, Qt::Checked);
    ASSERT_TRUE(form.Action("RunAction")->isEnabled());
    Click(form, TestPass, Qt::Unchecked);
    EXPECT_FALSE(form.Action("RunAction")->isEnabled());
    EXPECT_EQ(SelectionCount(form), "0 of 6 tests selected");
    form.Action("SelectAllAction")->trigger();
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());
    EXPECT_EQ(form.StatusMessage(), "Ready");
}
