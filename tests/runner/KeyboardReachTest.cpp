// What the mouse does in the window, from the keyboard: a view sorted as clicks on its
// header sort it, the panes sized as the splitters' drags size them, and the view with the
// focus told apart from the other by its selection's colour.

#include "RunnerFixture.h"

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QSplitter>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace RunnerTests;
using GUITestRunner::TFailureView;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestTreeModel;

class KeyboardReach : public RunnerFixture {
protected:
    void ShowActive(TGUITestRunner& form) {
        form.Show();
        QApplication::setActiveWindow(form.Window());
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    }
    // The key typed where the focus is, as a user types it.
    static void Type(QKeyCombination key) {
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
};

QStringList Column(const QTreeView& view, const QModelIndex& parent, int column = 0) {
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(parent); ++row) {
        texts << view.model()->index(row, column, parent).data().toString();
    }
    return texts;
}

// Ctrl+Alt+N and Ctrl+Alt+R in the tree give the orders the Test and Time headers' clicks
// give: by name A to Z, Z to A, then by time, then suite order again.
TEST_F(KeyboardReach, TheTreeSortsFromTheKeyboardAsItsHeaderDoes) {
    TGUITestRunner& form = NewRunner();
    ShowActive(form);
    form.RunSelected();
    TTestTreeModel& model = form.Model();
    form.TestTree()->setFocus();
    const QModelIndex fake = model.IndexOf(Fake);
    const QStringList suiteOrder{"TestPass", "TestFail", "TestError", "TestOther"};
    ASSERT_EQ(Column(*form.TestTree(), fake), suiteOrder);

    struct TStep {
        QKeyCombination Key;
        int SortColumn;
        QStringList Names;
    };
    const TStep steps[] = {
        {Qt::CTRL | Qt::ALT | Qt::Key_N,
         TTestTreeModel::NameColumn,
         {"TestError", "TestFail", "TestOther", "TestPass"}},
        {Qt::CTRL | Qt::ALT | Qt::Key_R,
         TTestTreeModel::NameColumn,
         {"TestPass", "TestOther", "TestFail", "TestError"}},
        {Qt::CTRL | Qt::ALT | Qt::Key_N, TTestTreeModel::DurationColumn, {}},
        {Qt::CTRL | Qt::ALT | Qt::Key_N, TTestTreeModel::SuiteOrder, suiteOrder},
        // Suite order has no reverse.
        {Qt::CTRL | Qt::ALT | Qt::Key_R, TTestTreeModel::SuiteOrder, suiteOrder},
    };
    for (const TStep& step : steps) {
        Type(step.Key);
        EXPECT_EQ(model.SortColumn(), step.SortColumn) << step.SortColumn;
        if (!step.Names.isEmpty()) {
            EXPECT_EQ(Column(*form.TestTree(), fake), step.Names) << step.SortColumn;
        }
        if (step.SortColumn == TTestTreeModel::DurationColumn) {
            // The order a first click on Time gives: the model's initial order for it.
            EXPECT_EQ(model.SortOrder(), model
                                             .headerData(TTestTreeModel::DurationColumn,
                                                         Qt::Horizontal, Qt::InitialSortOrderRole)
                                             .value<Qt::SortOrder>());
        }
    }
    EXPECT_TRUE(form.TestTree()->hasFocus());
}

// With the focus in the failure list the same keys sort the list, column after shown
// column and round again, and leave the tree as it was.
TEST_F(KeyboardReach, TheFailureListSortsFromTheKeyboardWhenItHasTheFocus) {
    TGUITestRunner& form = NewRunner();
    ShowActive(form);
    form.RunSelected();
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 3);
    list->setFocus();
    const QHeaderView* header = list->header();

    Type(Qt::CTRL | Qt::ALT | Qt::Key_N);
    EXPECT_EQ(header->sortIndicatorSection(), TFailureView::TestColumn);
    EXPECT_EQ(Column(*list, {}), QStringList({"TestError", "TestFail", "TestOther"}));
    Type(Qt::CTRL | Qt::ALT | Qt::Key_R);
    EXPECT_EQ(Column(*list, {}), QStringList({"TestOther", "TestFail", "TestError"}));
    Type(Qt::CTRL | Qt::ALT | Qt::Key_N);
    EXPECT_EQ(header->sortIndicatorSection(), TFailureView::ExceptionColumn);
    // The density column is hidden after a run at one density: passed over.
    std::vector<int> reached;
    for (int i = 0; i < 5; ++i) {
        Type(Qt::CTRL | Qt::ALT | Qt::Key_N);
        reached.push_back(header->sortIndicatorSection());
    }
    EXPECT_EQ(reached, (std::vector<int>{TFailureView::MessageColumn, TFailureView::TimeColumn,
                                         TFailureView::PlaceColumn, TFailureView::TestColumn,
                                         TFailureView::ExceptionColumn}));
    EXPECT_EQ(form.Model().SortColumn(), TTestTreeModel::SuiteOrder) << "the tree is unsorted";
    EXPECT_TRUE(list->hasFocus());
}

// Each pane grows and shrinks by a tenth of its splitter, from the pane beside it, and
// stops at either pane's minimum; a hidden pane keeps its size.
TEST_F(KeyboardReach, ThePanesAreSizedFromTheKeyboard) {
    TGUITestRunner& form = NewRunner();
    form.Window()->resize(900, 900);
    ShowActive(form);
    form.TestTree()->setFocus();
    struct TPane {
        const char* Splitter;
        int Pane;
        QKeyCombination Larger;
        QKeyCombination Smaller;
    };
    const TPane panes[] = {
        {"TreeSplitter", 0, Qt::ALT | Qt::SHIFT | Qt::Key_Down, Qt::ALT | Qt::SHIFT | Qt::Key_Up},
        {"ResultSplitter", 1, Qt::ALT | Qt::SHIFT | Qt::Key_PageUp,
         Qt::ALT | Qt::SHIFT | Qt::Key_PageDown},
    };
    for (const TPane& each : panes) {
        SCOPED_TRACE(each.Splitter);
        auto* splitter = form.Window()->findChild<QSplitter*>(each.Splitter);
        ASSERT_TRUE(splitter);
        // Halves, so that a whole step has room either way.
        const int total = splitter->sizes()[0] + splitter->sizes()[1];
        splitter->setSizes({total / 2, total - total / 2});
        const QList<int> before = splitter->sizes();
        Type(each.Larger);
        const QList<int> larger = splitter->sizes();
        EXPECT_NEAR(larger[each.Pane] - before[each.Pane], total / 10, 1);
        EXPECT_EQ(larger[0] + larger[1], total);
        Type(each.Smaller);
        EXPECT_NEAR(splitter->sizes()[each.Pane], before[each.Pane], 1);
        // Far past either end: the pane beside it, then this one, ends at its minimum.
        const auto least = [&](int pane) {
            const QWidget* widget = splitter->widget(pane);
            return std::max(widget->minimumHeight(), widget->minimumSizeHint().height());
        };
        const int other = 1 - each.Pane;
        for (int i = 0; i < 12; ++i) {
            Type(each.Larger);
        }
        EXPECT_EQ(splitter->sizes()[other], least(other));
        for (int i = 0; i < 12; ++i) {
            Type(each.Smaller);
        }
        EXPECT_EQ(splitter->sizes()[each.Pane], least(each.Pane));
        EXPECT_EQ(splitter->sizes()[0] + splitter->sizes()[1], total);
    }

    // The message pane hidden: its splitter keeps its sizes.
    form.Commands().ErrorBoxVisibleAction->setChecked(false);
    auto* results = form.Window()->findChild<QSplitter*>("ResultSplitter");
    const QList<int> hidden = results->sizes();
    Type(Qt::ALT | Qt::SHIFT | Qt::Key_PageUp);
    EXPECT_EQ(results->sizes(), hidden);
}

// The colour of the middle of the current row's cell, as the view paints it.
QRgb SelectionColour(QTreeView& view) {
    const QRect row = view.visualRect(view.currentIndex());
    // Right of the text, which the cells start with.
    return view.viewport()->grab().toImage().pixel(row.right() - 3, row.center().y());
}

// Under Fusion at 96 ppi: the view with the focus paints its selected row in the
// highlight, the other in a muted colour, and Tab swaps them.
TEST_F(KeyboardReach, OnlyTheFocusedViewShowsItsSelectionInTheHighlight) {
    QStyle* fusion = QStyleFactory::create("Fusion");
    ASSERT_TRUE(fusion);
    QStyle* was = QApplication::style();
    const QString wasName = was->name();
    QApplication::setStyle(fusion);
    TGUITestRunner& form = NewRunner();
    ShowActive(form);
    form.RunSelected();
    QTreeView* tree = form.TestTree();
    QTreeView* list = form.FailureList();
    tree->setCurrentIndex(form.Model().IndexOf(TestPass));
    list->setCurrentIndex(list->model()->index(0, 0));
    // How far apart two colours are to the eye, roughly: the largest channel difference.
    const auto apart = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))});
    };
    const QRgb highlight =
        QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb base = QApplication::palette().color(QPalette::Base).rgb();

    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    const QRgb focused = SelectionColour(*tree);
    const QRgb unfocused = SelectionColour(*list);
    EXPECT_LE(apart(focused, highlight), 8) << "the focused view's selection is the highlight";
    EXPECT_GE(apart(unfocused, highlight), 48) << "the other's is not";
    EXPECT_GE(apart(unfocused, base), 16) << "but still shows";

    list->setFocus();
    EXPECT_EQ(SelectionColour(*list), focused);
    EXPECT_EQ(SelectionColour(*tree), unfocused);
    FreeRunner(form);
    QApplication::setStyle(QStyleFactory::create(wasName));
}

} // namespace
