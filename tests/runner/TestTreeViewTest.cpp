// The test tree's view repaints what a click changed: after each change of check boxes,
// the rows on screen are the ones a fresh rendering of the tree draws, wherever the
// changed block begins and ends against the screen's edges.

#include "platform/runner/tree/TestTreeView.h"
#include "RunnerFixture.h"
#include "platform/runner/tree/TestTreeModel.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include <functional>
#include <ostream>

namespace RunnerTests {
namespace {

using GUITestRunner::TTestTreeModel;

// "Root" / Alpha, Beta, Gamma, each of 40 tests: breadth first, the suites are nodes 1 to
// 3 and the tests of suite s (0 to 2) nodes 4 + 40 s to 43 + 40 s.
constexpr int Alpha = 1;
constexpr int Beta = 2;
constexpr int Gamma = 3;
constexpr int TestsPerSuite = 40;
constexpr int TestOf(int suite, int test) {
    return 4 + (suite - Alpha) * TestsPerSuite + test;
}

ITestPtr ThreeSuites() {
    auto root = std::make_shared<TTestSuite>("Root");
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        auto suite = std::make_shared<TTestSuite>(name);
        for (int t = 0; t < TestsPerSuite; ++t) {
            suite->AddTest(StepTest({}));
        }
        root->AddTest(suite);
    }
    return root;
}

struct TRepaintCase {
    const char* Name;
    int Centred; // the node in the middle of the screen
    std::function<void(TTestTreeModel&)> Change;
    std::function<void(TTestTreeModel&)> Before = {}; // shown before the change
};

void PrintTo(const TRepaintCase& scenario, std::ostream* out) {
    *out << scenario.Name;
}

class TreeViewRepaint : public ::testing::TestWithParam<TRepaintCase> {};

// What the screen holds of the view's rows, as last painted (nothing is painted afresh).
QImage OnScreen(const QTreeView& view) {
    const QWidget& viewport = *view.viewport();
    const QPoint at = viewport.mapTo(view.window(), QPoint(0, 0));
    return view.screen()
        ->grabWindow(view.window()->winId(), at.x(), at.y(), viewport.width(), viewport.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

TEST_P(TreeViewRepaint, LeavesNoStaleCheckBoxOnScreen) {
    TTestTreeModel model;
    model.SetRoot(ThreeSuites());
    GUITestRunner::TTestTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.expandAll();
    view.scrollTo(model.IndexOf(GetParam().Centred), QAbstractItemView::PositionAtCenter);
    if (GetParam().Before) {
        GetParam().Before(model);
    }
    QCoreApplication::processEvents();
    const QImage before = OnScreen(view);
    ASSERT_FALSE(before.isNull());

    GetParam().Change(model);
    QCoreApplication::processEvents();
    const QImage after = OnScreen(view);
    EXPECT_NE(after, before) << "a change on screen";
    EXPECT_EQ(after, view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TreeViewRepaint,
    ::testing::Values(TRepaintCase{"DeselectAll", TestOf(Beta, 20),
                                   [](auto& m) {
                                       m.SetAllChecked(false);
                                   }},
                      TRepaintCase{"SelectAll", TestOf(Beta, 20),
                                   [](auto& m) { m.SetAllChecked(true); },
                                   [](auto& m) {
                                       m.SetAllChecked(false);
                                   }},
                      // The suite's tests run past both edges of the screen.
                      TRepaintCase{"SuiteAcrossTheScreen", TestOf(Beta, 20),
                                   [](auto& m) {
                                       m.Tick(Beta, false);
                                   }},
                      // Its tests end on screen, above the next suite's.
                      TRepaintCase{"SuiteEndingOnScreen", Beta,
                                   [](auto& m) {
                                       m.Tick(Alpha, false);
                                   }},
                      // Its tests start on screen, below its own row.
                      TRepaintCase{"SuiteStartingOnScreen", Gamma,
                                   [](auto& m) {
                                       m.Tick(Gamma, false);
                                   }},
                      // The suites' rows are a block of their own, far apart on screen.
                      TRepaintCase{"EveryOtherSuite", TestOf(Alpha, 39),
                                   [](auto& m) {
                                       m.Tick(Alpha, false);
                                       m.Tick(Gamma, false);
                                   }},
                      TRepaintCase{"OneTest", TestOf(Beta, 20),
                                   [](auto& m) {
                                       m.Tick(TestOf(Beta, 20), false);
                                   }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace RunnerTests
