// The window as a screen reader meets it: through Qt's accessibility interfaces, as the
// platform's bridge (AT-SPI) reads them. Every control has a role and a name, a test's lamp
// is said in words, a run's end is announced, and pressing Run returns before the run.

#include "ListCells.h"
#include "RunnerFixture.h"

#include "platform/runner/widgets/PicturesPane.h"
#include "platform/runner/widgets/RunProgressBar.h"
#include "platform/runner/widgets/StatusLamps.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestStatus;

// Accessibility on, as with a screen reader on the bus; Qt's messages kept, so that a test
// fails on one from its accessibility (an item view asked for a cell it does not have).
class Accessibility : public RunnerFixture {
protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        QAccessible::setActive(true);
        Messages().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                Messages().push_back(text.toStdString());
            });
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        QAccessible::setActive(false);
        for (const std::string& message : Messages()) {
            if (message.find("QAccessible") != std::string::npos ||
                message.find("Invalid index") != std::string::npos) {
                ADD_FAILURE() << "Qt said: " << message;
            }
        }
        RunnerFixture::TearDown();
    }
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

QAccessibleInterface* Interface(QObject* object) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(found, nullptr);
    return found;
}

QString Name(QObject* object) {
    QAccessibleInterface* found = Interface(object);
    return found ? found->text(QAccessible::Name) : QString();
}

// The names of a view's children as a screen reader walks them: its header cells and each
// row's cells.
std::set<QString> CellNames(QTreeView* view) {
    std::set<QString> names;
    QAccessibleInterface* table = Interface(view);
    for (int i = 0; table && i < table->childCount(); ++i) {
        if (QAccessibleInterface* cell = table->child(i)) {
            names.insert(cell->text(QAccessible::Name));
        }
    }
    return names;
}

// Every interface below `root`, visited as a client walking the whole tree does.
int WalkAll(QAccessibleInterface* root, int depth = 0) {
    int visited = 1;
    for (int i = 0; root && depth < 32 && i < root->childCount(); ++i) {
        visited += WalkAll(root->child(i), depth + 1);
    }
    return visited;
}

TEST_F(Accessibility, EveryControlOfTheWindowHasARoleAndAName) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    struct TCase {
        QWidget* Widget;
        QAccessible::Role Role;
        const char* Name;
    };
    QMainWindow* window = form.Window();
    auto* results = window->findChild<QSplitter*>("ResultSplitter");
    ASSERT_NE(results, nullptr);
    QWidget* standIn = results->widget(1); // until the message pane is needed
    const TCase cases[] = {
        {form.TestTree(), QAccessible::Tree, "Tests"},
        {form.FailureList(), QAccessible::Tree, "Failures"},
        {form.FilterField(), QAccessible::EditableText, "Filter tests"},
        {form.ProgressBar(), QAccessible::ProgressBar, "Progress"},
        {form.Counter("TestsCounter"), QAccessible::StaticText, "Tests: 6"},
        {form.Counter("RunCounter"), QAccessible::StaticText, "Run: 0"},
        {form.Counter("FailuresCounter"), QAccessible::StaticText, "Failures: 0"},
        {form.Counter("ErrorsCounter"), QAccessible::StaticText, "Errors: 0"},
        {form.Counter("ElapsedTime"), QAccessible::StaticText, "Time: 0:00:00.000"},
        {window->findChild<QWidget*>("PicturesPane"), QAccessible::Client, "Pictures"},
        // The empty pane's stand-in, then the text field that takes its place.
        {standIn, QAccessible::Client, "Message"},
        {form.MessagePane(), QAccessible::EditableText, "Message"},
    };
    for (const TCase& c : cases) {
        ASSERT_NE(c.Widget, nullptr) << c.Name;
        QAccessibleInterface* found = Interface(c.Widget);
        ASSERT_NE(found, nullptr) << c.Name;
        EXPECT_EQ(found->role(), c.Role) << c.Name;
        EXPECT_EQ(found->text(QAccessible::Name).toStdString(), c.Name);
    }
    // The captions are the values' labels, not controls of their own.
    for (const char* counter : {"TestsCounter", "RunCounter", "ElapsedTime"}) {
        QLabel* value = form.Counter(counter);
        const auto captions = value->parentWidget()->findChildren<QLabel*>();
        EXPECT_EQ(std::count_if(captions.begin(), captions.end(),
                                [&](const QLabel* label) { return label->buddy() == value; }),
                  1)
            << counter;
    }
    // The filter's clear button, once it is there.
    form.FilterField()->setText("x");
    const auto buttons = form.FilterField()->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_EQ(Name(buttons.front()), "Clear filter");
    // The Run command's toolbar button says what it does.
    auto* toolBar = window->findChild<QToolBar*>("MainToolBar");
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(Name(toolBar->widgetForAction(form.Action("RunAction"))), "Run");
}

// After a run each cell says its test's outcome, in the tree and in the failure list, and
// the counters and the progress bar say what they show.
TEST_F(Accessibility, ATestsOutcomeIsSaidInWordsWhereverItsLampShows) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    EXPECT_TRUE(CellNames(form.TestTree()).contains("TestFail, not run"));

    form.RunSelected();
    const std::set<QString> tree = CellNames(form.TestTree());
    for (const char* said : {"TestPass, passed", "TestFail, failed", "TestError, error",
                             "TestOther, error", "TFakeTests, error", "TPassingTests, passed"}) {
        EXPECT_TRUE(tree.contains(said)) << said;
    }
    const std::set<QString> failures = CellNames(form.FailureList());
    for (const char* said : {"TestFail, failed", "TestError, error", "TestOther, error"}) {
        EXPECT_TRUE(failures.contains(said)) << said;
    }
    EXPECT_EQ(Name(form.Counter("RunCounter")), "Run: 6");
    EXPECT_EQ(Name(form.Counter("FailuresCounter")), "Failures: 1");
    EXPECT_EQ(Name(form.Counter("ErrorsCounter")), "Errors: 2");
    QAccessibleInterface* progress = Interface(form.ProgressBar());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(QAccessible::Value), "6 of 6 run");
    ASSERT_NE(progress->valueInterface(), nullptr);
    EXPECT_EQ(progress->valueInterface()->currentValue().toInt(), 6);
    EXPECT_EQ(progress->valueInterface()->maximumValue().toInt(), 6);
    // Walking the whole window (a client reading everything) asks nothing Qt cannot answer.
    EXPECT_GT(WalkAll(Interface(form.Window())), 20);
}

// The tree cell of the name column whose name starts with `name`, as a client finds it.
QAccessibleInterface* CellNamed(QTreeView* view, const QString& name) {
    QAccessibleInterface* table = Interface(view);
    for (int i = 0; table && i < table->childCount(); ++i) {
        QAccessibleInterface* cell = table->child(i);
        if (cell && cell->role() == QAccessible::TreeItem &&
            cell->text(QAccessible::Name).startsWith(name + ",")) {
            return cell;
        }
    }
    return nullptr;
}

QString SelectionCount(const TGUITestRunner& form) {
    return form.Counter("SelectionCount")->text();
}

// A cell's Toggle ticks and unticks its test or suite as Space does, through the model's
// own path: the suites above follow, and so does the count of the next run.
TEST_F(Accessibility, ACellsToggleTicksAndUnticksItsTest) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    GUITestRunner::TTestTreeModel& model = form.Model();
    QAccessibleInterface* cell = CellNamed(form.TestTree(), "TestPass");
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->actionInterface(), nullptr);
    EXPECT_TRUE(cell->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(cell->state().checkable);
    EXPECT_TRUE(cell->state().checked);

    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(model.Checked(TestPass));
    EXPECT_EQ(model.DisplayedCheckState(Fake), Qt::PartiallyChecked);
    EXPECT_EQ(SelectionCount(form), "5 of 6 tests selected");
    EXPECT_FALSE(CellNamed(form.TestTree(), "TestPass")->state().checked);

    CellNamed(form.TestTree(), "TestPass")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(model.Checked(TestPass));
    EXPECT_EQ(SelectionCount(form), "6 of 6 tests selected");

    // A suite: all below it, as a click on its box; a partly ticked one becomes ticked.
    CellNamed(form.TestTree(), "TFakeTests")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(SelectionCount(form), "2 of 6 tests selected");
    model.Tick(TestPass, true);
    CellNamed(form.TestTree(), "TFakeTests")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(SelectionCount(form), "6 of 6 tests selected");

    // During a run the boxes are read-only, to a screen reader too.
    model.SetReadOnly(true);
    CellNamed(form.TestTree(), "TestPass")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(model.Checked(TestPass));
    model.SetReadOnly(false);
}

TEST_F(Accessibility, EachDensitysColumnSaysItsOutcome) {
    GUITestRunner::TTestTreeModel model;
    model.SetRoot(ThreeLevelTree());
    model.ShowDensities({96, 120}, 96);
    model.SetDensityStatusQuietly(0, TestFail, TTestStatus::Failed, 1);
    model.SetDensityStatusQuietly(1, TestFail, TTestStatus::Passed, 1);
    const int first = GUITestRunner::TTestTreeModel::ColumnCount;
    const QModelIndex at96 = model.IndexOf(TestFail, first);
    const QModelIndex at120 = model.IndexOf(TestFail, first + 1);
    EXPECT_EQ(at96.data(Qt::AccessibleTextRole).toString(), "TestFail, failed");
    EXPECT_EQ(at120.data(Qt::AccessibleTextRole).toString(), "TestFail, passed");
    EXPECT_TRUE(at96.data(Qt::AccessibleDescriptionRole).toString().startsWith("at 96 ppi"));
    EXPECT_EQ(model.IndexOf(TestPass, first).data(Qt::AccessibleTextRole).toString(),
              "TestPass, not run");
}

// One vocabulary: each status has its own word, and the tree says the same word.
TEST_F(Accessibility, EachStatusHasAWordOfItsOwn) {
    std::set<QString> words;
    for (TTestStatus status : {TTestStatus::NotRun, TTestStatus::Running, TTestStatus::Passed,
                               TTestStatus::Failed, TTestStatus::Error}) {
        words.insert(GUITestRunner::StatusWord(status));
    }
    EXPECT_EQ(words, (std::set<QString>{"not run", "running", "passed", "failed", "error"}));
}

TEST_F(Accessibility, ThePicturesCaptionsSayTheTestsOutcomeAtTheirDensity) {
    GUITestRunner::TPicturesPane pane(96);
    GUITestRunner::TPictureSets sets;
    for (int density : {96, 120}) {
        TestFramework::TPictureRecord shot;
        shot.TestPath = "Root.TestFail";
        shot.Form = "testForm";
        sets[density].push_back(shot);
    }
    ASSERT_TRUE(pane.ShowTest(sets, "Root.TestFail", 96, [](int density) {
        return GUITestRunner::StatusWord(density == 96 ? TTestStatus::Failed : TTestStatus::Passed);
    }));
    std::set<QString> names;
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        if (!label->accessibleName().isEmpty()) {
            names.insert(label->accessibleName());
        }
    }
    EXPECT_TRUE(names.contains("testForm at 96 ppi (this screen), failed")) << names.size();
    EXPECT_TRUE(names.contains("testForm at 120 ppi, passed")) << names.size();
}

// A run's end is in the status line's name, which a screen reader hears as the line changes
// (its alert is sent only through a platform's accessibility bridge, which the offscreen
// platform has not: the end-to-end test over AT-SPI hears it).
TEST_F(Accessibility, TheStatusLineSaysHowTheRunEnded) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    auto* status = form.Window()->findChild<QLabel*>("StatusLine");
    ASSERT_NE(status, nullptr);
    form.RunSelected();
    const QString said = Name(status);
    EXPECT_TRUE(said.startsWith("Finished: 6 run, 1 failure, 2 errors in ")) << said.toStdString();
}

// Run pressed through its accessible action (a screen reader's "press") returns before any
// test runs; the run follows from the event loop, whole.
TEST_F(Accessibility, PressingRunReturnsBeforeTheRun) {
    auto suite = std::make_shared<TTestSuite>("Root");
    bool pressing = false;
    bool ranInsidePress = false;
    int ran = 0;
    for (int i = 0; i < 3; ++i) {
        suite->AddTest(StepTest([&] {
            ranInsidePress = ranInsidePress || pressing;
            ++ran;
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    form.Show();
    auto* toolBar = form.Window()->findChild<QToolBar*>("MainToolBar");
    ASSERT_NE(toolBar, nullptr);
    QAccessibleInterface* button = Interface(toolBar->widgetForAction(form.Action("RunAction")));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    pressing = true;
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    pressing = false;
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(form.Running()); // posted: it starts at the next turn of the loop
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
    EXPECT_FALSE(ranInsidePress);
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(form.StatusMessage().startsWith("Finished: 3 run"));
    // Two presses before the loop turns are one run.
    form.Action("RunAction")->trigger();
    form.Action("RunAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
    EXPECT_EQ(ran, 6);
}

// Stop pressed through its accessible action while a run runs (a reader's call arrives
// between two tests, as the run lets the event loop turn) stops it before the next test,
// and the window says so.
TEST_F(Accessibility, StopPressedThroughItsActionStopsTheRun) {
    auto suite = std::make_shared<TTestSuite>("Root");
    QAccessibleInterface* stop = nullptr;
    int ran = 0;
    for (int i = 0; i < 3; ++i) {
        suite->AddTest(StepTest([&] {
            if (++ran == 1) {
                ASSERT_NE(stop, nullptr);
                ASSERT_TRUE(stop->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
                stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    form.Show();
    auto* toolBar = form.Window()->findChild<QToolBar*>("MainToolBar");
    ASSERT_NE(toolBar, nullptr);
    stop = Interface(toolBar->widgetForAction(form.Action("StopAction")));
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(stop->actionInterface(), nullptr);
    form.RunSelected();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(form.StatusMessage().startsWith("Stopped: 1 run"))
        << form.StatusMessage().toStdString();
    EXPECT_FALSE(form.Running());
}

} // namespace
