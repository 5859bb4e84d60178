// The runner window's everyday workflows: choosing tests by ticking and filtering, times
// in the tree and the failure list, running the failed tests again, following a failure
// to its source, the outcome in the title, saving the results, and stopping a run.

#include "ListCells.h"
#include "RunnerFixture.h"
#include "platform/runner/editor/SourceOpener.h"
#include "platform/runner/widgets/FailureView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestStatus;
using GUITestRunner::TTestTreeModel;

namespace {

QString SelectionCount(const TGUITestRunner& form) {
    return form.Counter("SelectionCount")->text();
}

// A click on a node's check box, as the view sends it.
void Click(TGUITestRunner& form, int node, Qt::CheckState state) {
    TTestTreeModel& model = form.Model();
    ASSERT_TRUE(model.setData(model.IndexOf(node), state, Qt::CheckStateRole)) << node;
}

// A suite "Timed" of tests that each take `ms[i]` milliseconds, and fail when `fails`.
ITestPtr TimedSuite(const std::vector<int>& ms, bool fails = false) {
    auto suite = std::make_shared<TTestSuite>("Timed");
    for (const int each : ms) {
        auto test = StepTest([each, fails] {
            QThread::msleep(static_cast<unsigned long>(each));
            if (fails) {
                throw std::runtime_error("took " + std::to_string(each) + " ms");
            }
        });
        suite->AddTest(test);
    }
    return suite;
}

void ClickHeader(QHeaderView& header, int section) {
    const QPoint middle(header.sectionViewportPosition(section) + header.sectionSize(section) / 2,
                        header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, middle);
}

// An error in a test published from a file that is not in the source tree (moved since
// the build, say): the error gets that place.
ITestPtr MovedTest() {
    const TestFramework::TPublishedMethod moved{
        "TestMoved", [](TTestCase&) { throw std::runtime_error("moved"); }, {"suite/gone.cpp", 12}};
    return TestFramework::CreateTest<TStepTest>(moved);
}

class RunnerWorkflow : public RunnerFixture {
protected:
    // A stand-in editor that writes its arguments, one a line, to a file beside itself.
    QString StandInEditor() {
        const QString editor = QString::fromStdString(Dir("stand-in editor"));
        QFile script(editor);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return editor;
    }
    // What the editor was given (and forgets it); empty when it did not run in time.
    QStringList EditorArguments(const QString& editor) {
        QFile record(editor + ".args");
        if (!WaitFor([&] { return record.exists(); }) || !record.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QStringList arguments =
            QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
        record.remove();
        return arguments;
    }

    void Show(TGUITestRunner& form) {
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    }
    // The results the window saves, as JUnit XML; empty when they could not be saved.
    QString SavedResults(TGUITestRunner& form) {
        const QString path = QString::fromStdString(Dir("results.xml"));
        QFile saved(path);
        if (!form.SaveResults(path) || !saved.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "the results were not saved: " << form.StatusMessage().toStdString();
            return {};
        }
        return QString::fromUtf8(saved.readAll());
    }
};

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

    run->trigger(); // the run starts from the event loop
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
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

// Times reach the tree from the run (a suite shows the sum of its tests), and a click on
// the Time header puts the slowest test first.
TEST_F(RunnerWorkflow, TheTreeShowsTimesAndSortsSlowestFirst) {
    TGUITestRunner& form = NewRunner(TimedSuite({2, 40, 15}));
    Show(form);
    form.RunSelected();
    TTestTreeModel& model = form.Model();
    const double times[] = {model.DurationMs(1), model.DurationMs(2), model.DurationMs(3)};
    EXPECT_GE(times[1], 40);
    EXPECT_GE(times[2], 15);
    EXPECT_DOUBLE_EQ(model.DurationMs(0), times[0] + times[1] + times[2]);
    EXPECT_EQ(model.IndexOf(2, TTestTreeModel::DurationColumn).data().toString(),
              TTestTreeModel::DurationText(times[1]));
    // The result keeps them too.
    ASSERT_EQ(form.LastResult()->Records().size(), 3u);
    EXPECT_GE(form.LastResult()->Records()[1].Duration, std::chrono::milliseconds(40));

    ClickHeader(*form.TestTree()->header(), TTestTreeModel::DurationColumn);
    const QModelIndex suite = model.IndexOf(0);
    std::vector<int> shown;
    for (int row = 0; row < model.rowCount(suite); ++row) {
        shown.push_back(TTestTreeModel::NodeOf(model.index(row, 0, suite)));
    }
    // Slowest first by the times measured: a loaded machine may stretch the 2 ms test.
    std::vector<int> slowestFirst{1, 2, 3};
    std::ranges::stable_sort(slowestFirst, std::greater{},
                             [&](int node) { return model.DurationMs(node); });
    EXPECT_EQ(shown, slowestFirst);
}

// The tree opens in suite order; a click on Test sorts by name A to Z, the next Z to A.
TEST_F(RunnerWorkflow, ClickingTheTestHeaderSortsByName) {
    TGUITestRunner& form = NewRunner();
    Show(form);
    const TTestTreeModel& model = form.Model();
    const auto namesUnder = [&](const QModelIndex& parent) {
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            names << model.index(row, 0, parent).data().toString();
        }
        return names;
    };
    const auto fakeTests = [&] {
        const QModelIndex root = model.IndexOf(0);
        for (int row = 0; row < model.rowCount(root); ++row) {
            if (model.index(row, 0, root).data().toString() == "TFakeTests") {
                return model.index(row, 0, root);
            }
        }
        return QModelIndex();
    };
    EXPECT_EQ(namesUnder(fakeTests()),
              QStringList({"TestPass", "TestFail", "TestError", "TestOther"}));

    ClickHeader(*form.TestTree()->header(), TTestTreeModel::NameColumn);
    EXPECT_EQ(namesUnder(fakeTests()),
              QStringList({"TestError", "TestFail", "TestOther", "TestPass"}));
    ClickHeader(*form.TestTree()->header(), TTestTreeModel::NameColumn);
    EXPECT_EQ(namesUnder(fakeTests()),
              QStringList({"TestPass", "TestOther", "TestFail", "TestError"}));
    EXPECT_EQ(namesUnder(model.IndexOf(0)), QStringList({"TPassingTests", "TFakeTests"}));
}

// The failure list has a Time column, and sorts it by the number ("9 ms" after "10 ms"
// as text), slowest first on the first click.
TEST_F(RunnerWorkflow, TheFailureListShowsTimesAndSortsByThem) {
    using GUITestRunner::TFailureView;
    TGUITestRunner& form = NewRunner(TimedSuite({9, 30, 2}, true));
    Show(form);
    form.RunSelected();
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(Cell(list, 0, TFailureView::MessageColumn), "took 9 ms");
    EXPECT_TRUE(Cell(list, 0, TFailureView::TimeColumn).endsWith(" ms"));

    ClickHeader(*list->header(), TFailureView::TimeColumn);
    QStringList messages;
    for (int row = 0; row < 3; ++row) {
        messages << Cell(list, row, TFailureView::MessageColumn);
    }
    // Slowest first by the times measured, which a loaded machine may stretch.
    const auto& records = form.LastResult()->Records();
    std::vector<int> slowestFirst{0, 1, 2};
    std::ranges::stable_sort(slowestFirst, std::greater{},
                             [&](int i) { return records[static_cast<size_t>(i)].Duration; });
    const char* const nominal[] = {"took 9 ms", "took 30 ms", "took 2 ms"};
    QStringList expected;
    for (const int i : slowestFirst) {
        expected << nominal[i];
    }
    EXPECT_EQ(messages, expected);
    // The selected row still leads to its own record.
    SelectRow(list, 0);
    EXPECT_TRUE(form.MessagePane()->toPlainText().contains(expected.front()));
}

// A file saved before the Time column existed keeps its three widths.
TEST_F(RunnerWorkflow, FailureColumnsSavedWithoutTheTimeColumnStillApply) {
    GUITestRunner::TRunnerSettings settings;
    settings.FailureColumns = {101, 102, 103};
    ASSERT_EQ(GUITestRunner::SaveSettings(SettingsPath, settings), "");
    TGUITestRunner& form = NewRunner();
    const std::vector<int> widths = form.CurrentSettings().FailureColumns;
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(std::vector<int>(widths.begin(), widths.begin() + 3),
              (std::vector<int>{101, 102, 103}));
}

// Run failed tests re-runs exactly the tests that failed or raised; the others keep their
// statuses and times, and the command is disabled once nothing failed.
TEST_F(RunnerWorkflow, RunFailedRerunsOnlyTheFailedTests) {
    bool fixed = false;
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(TestFramework::TestSuiteOf<TFakeTests>());
    root->AddTest(StepTest([&fixed] {
        if (!fixed) {
            throw std::runtime_error("not yet");
        }
    }));
    TGUITestRunner& form = NewRunner(root);
    QAction* runFailed = form.Action("RunFailedAction");
    EXPECT_FALSE(runFailed->isEnabled()); // no run yet
    EXPECT_EQ(runFailed->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));

    form.RunSelected();
    TTestTreeModel& model = form.Model();
    // Nodes: 0 Root, 1 TFakeTests, 2 TestStep, 3..6 the fake tests.
    const double passTime = model.DurationMs(3);
    ASSERT_EQ(model.Status(3), TTestStatus::Passed);
    ASSERT_TRUE(runFailed->isEnabled());

    form.Action("DeselectAllAction")->trigger(); // ticks do not matter to it
    fixed = true;
    runFailed->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
    std::vector<const TestFramework::ITest*> ran;
    for (const auto& record : form.LastResult()->Records()) {
        ran.push_back(record.Test.get());
    }
    EXPECT_EQ(ran, (std::vector<const TestFramework::ITest*>{&model.Test(4), &model.Test(5),
                                                             &model.Test(6), &model.Test(2)}));
    EXPECT_EQ(model.Status(2), TTestStatus::Passed);
    EXPECT_EQ(model.Status(3), TTestStatus::Passed);
    EXPECT_EQ(model.DurationMs(3), passTime);
    EXPECT_EQ(model.Status(4), TTestStatus::Failed); // still failing
    EXPECT_EQ(model.Status(1), TTestStatus::Error);
    EXPECT_TRUE(runFailed->isEnabled());

    // After a run where all passed, there is nothing to re-run.
    auto onlyPassing = std::make_shared<TTestSuite>("Root");
    onlyPassing->AddTest(TestFramework::TestSuiteOf<TPassingTests>());
    TGUITestRunner& passing = NewRunner(onlyPassing);
    passing.RunSelected();
    EXPECT_FALSE(passing.Action("RunFailedAction")->isEnabled());
}

// Typing in the filter field hides what does not match as the user types, expands the
// suites, changes what Run executes and says so; Esc clears it and all comes back.
TEST_F(RunnerWorkflow, TheFilterFieldChoosesWhatRuns) {
    TGUITestRunner& form = NewRunner();
    Show(form);
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    QLineEdit* field = form.FilterField();

    QTest::keyClick(form.Window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, "testo"); // TestOther and TestOne, any case
    TTestTreeModel& model = form.Model();
    EXPECT_EQ(model.Filter(), "testo");
    EXPECT_TRUE(model.IsShown(TestOther));
    EXPECT_FALSE(model.IsShown(TestPass));
    EXPECT_TRUE(form.TestTree()->isExpanded(model.IndexOf(Passing)));
    EXPECT_EQ(SelectionCount(form), "2 of 6 tests selected");
    EXPECT_EQ(form.StatusMessage(), "Filter on: Run executes the 2 ticked tests shown");

    form.Action("RunAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
    std::vector<const TestFramework::ITest*> ran;
    for (const auto& record : form.LastResult()->Records()) {
        ran.push_back(record.Test.get());
    }
    EXPECT_EQ(ran, (std::vector<const TestFramework::ITest*>{&model.Test(TestOther),
                                                             &model.Test(TestOne)}));

    // A filter that matches nothing leaves nothing to run, and says so.
    form.SetFilter("no such test");
    EXPECT_FALSE(form.Action("RunAction")->isEnabled());
    EXPECT_EQ(form.StatusMessage(), "Nothing to run: no test matches the filter \"no such test\"");
    // One that matches only unticked tests says that.
    form.Model().SetChecked(TestPass, false);
    form.SetFilter("TestPass");
    EXPECT_EQ(form.StatusMessage(), "Nothing to run: no ticked test matches the filter");
    form.Model().SetChecked(TestPass, true);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(model.IsShown(TestPass));
    EXPECT_EQ(SelectionCount(form), "6 of 6 tests selected");
    EXPECT_EQ(form.StatusMessage(), "Ready");
}

// The field's clear button comes with its first text (it is not built at start-up), and
// clicking it brings every test back.
TEST_F(RunnerWorkflow, TheFilterFieldsClearButtonClearsTheFilter) {
    TGUITestRunner& form = NewRunner();
    Show(form);
    QLineEdit* field = form.FilterField();
    QTest::keyClicks(field, "testo");
    ASSERT_EQ(form.Model().Filter(), "testo");
    QToolButton* clear = nullptr;
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        if (button->isVisible()) {
            clear = button;
        }
    }
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(form.Model().IsShown(TestPass));
    EXPECT_EQ(SelectionCount(form), "6 of 6 tests selected");
}

// Each keystroke brings the matches into sight: in suites folded by Hide test nodes, folded
// by the user since the last keystroke (whether or not the matches changed), or hidden
// until the filter showed them again.
TEST_F(RunnerWorkflow, EveryKeystrokeUnfoldsTheSuitesHoldingMatches) {
    TGUITestRunner& form = NewRunner();
    QTreeView* tree = form.TestTree();
    const TTestTreeModel& model = form.Model();
    const auto expanded = [&](int node) {
        return tree->isExpanded(model.IndexOf(node));
    };
    form.Action("HideTestNodesAction")->trigger();
    ASSERT_FALSE(expanded(Fake));
    ASSERT_FALSE(expanded(Passing));
    form.SetFilter("testo"); // TestOther and TestOne
    EXPECT_TRUE(expanded(Fake));
    EXPECT_TRUE(expanded(Passing));
    for (const char* text : {"teston", "testone"}) { // TestOne alone, then the same again
        tree->collapse(model.IndexOf(Passing));
        form.SetFilter(text);
        EXPECT_TRUE(expanded(Passing)) << text;
        EXPECT_FALSE(model.IsShown(Fake)) << text;
    }
    form.SetFilter("testp"); // TestPass, in the suite hidden until now
    EXPECT_TRUE(expanded(Fake));
}

// Enter or a double-click on a failure hands its place to the editor command set in the
// window, as single arguments; the command is saved with the other settings.
TEST_F(RunnerWorkflow, AFailureOpensInTheEditorCommandAndTheCommandIsSaved) {
    using GUITestRunner::TFailureView;
    const QString editor = StandInEditor();
    TGUITestRunner& form = NewRunner();
    EXPECT_EQ(form.EditorCommand(), GUITestRunner::DefaultEditorCommand());
    form.SetEditorCommand('"' + editor + "\" --line={line} {file}");
    Show(form);
    form.RunSelected();
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 3);
    const QString fixture = GUITestRunner::SourceRoot() + "/tests/runner/RunnerFixture.h";
    const auto lineOf = [&](int row) {
        return Cell(list, row, TFailureView::PlaceColumn).section(':', 1, 1).section(' ', 0, 0);
    };

    list->setFocus();
    SelectRow(list, 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(EditorArguments(editor), (QStringList{"--line=" + lineOf(0), fixture}));
    EXPECT_TRUE(form.StatusMessage().startsWith("Opened tests/runner/RunnerFixture.h:"));

    // An error gets its test's registered place.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(EditorArguments(editor), (QStringList{"--line=" + lineOf(1), fixture}));

    ASSERT_TRUE(form.SaveConfiguration());
    FreeRunner(form);
    TGUITestRunner& again = NewRunner();
    EXPECT_EQ(again.EditorCommand(), '"' + editor + "\" --line={line} {file}");
    // An empty command goes back to the default, and the saved one is dropped.
    again.SetEditorCommand("  ");
    EXPECT_EQ(again.EditorCommand(), GUITestRunner::DefaultEditorCommand());
    ASSERT_TRUE(again.SaveConfiguration());
    EXPECT_FALSE(GUITestRunner::LoadSettings(SettingsPath).Settings.EditorCommand.has_value());
}

// The status line says "file:line" only when the editor was told the line: a command that
// names no {line} opens the file at its start, and the line is said apart.
TEST_F(RunnerWorkflow, AnEditorGivenNoLineIsSaidToHaveNone) {
    using GUITestRunner::TFailureView;
    const QString editor = StandInEditor();
    TGUITestRunner& form = NewRunner();
    form.RunSelected();
    QTreeView* list = form.FailureList();
    SelectRow(list, 0);
    const QString place = Cell(list, 0, TFailureView::PlaceColumn).section(' ', 0, 0);
    const QString line = place.section(':', 1, 1);
    ASSERT_FALSE(line.isEmpty());
    const struct {
        QString Command;
        QString Status;
    } cases[] = {
        {'"' + editor + "\" --line={line} {file}", "Opened " + place},
        {'"' + editor + "\" {file}",
         "Opened tests/runner/RunnerFixture.h, at its start: the editor was given no line (the "
         "failure is at line " +
             line + ")"},
        {'"' + editor + '"', "Opened tests/runner/RunnerFixture.h, at its start: the editor was "
                             "given no line (the failure is at line " +
                                 line + ")"},
    };
    for (const auto& c : cases) {
        QFile::remove(editor + ".args");
        form.SetEditorCommand(c.Command);
        form.OpenSelectedSource();
        EXPECT_EQ(form.StatusMessage(), c.Status) << c.Command.toStdString();
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(editor + ".args"); }));
    }
}

TEST_F(RunnerWorkflow, APlaceNotInTheSourceTreeIsReportedAndNothingStarts) {
    const QString editor = StandInEditor();
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(MovedTest());
    TGUITestRunner& form = NewRunner(root);
    form.SetEditorCommand('"' + editor + "\" {file}");
    form.RunSelected();
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 1);
    SelectRow(list, 0);
    form.OpenSelectedSource();
    EXPECT_EQ(form.StatusMessage(),
              "The file suite/gone.cpp was not found under " + GUITestRunner::SourceRoot() + ".");
    EXPECT_FALSE(QFile::exists(editor + ".args"));
}

// The failure list's context menu copies the current row, or every row under the names
// of the columns, as tab-separated text.
TEST_F(RunnerWorkflow, TheFailureListCopiesARowOrAllResults) {
    using GUITestRunner::TFailureView;
    TGUITestRunner& form = NewRunner();
    form.RunSelected();
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 3);
    ASSERT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    const auto action = [&](const char* name) {
        QAction* found = list->findChild<QAction*>(name);
        EXPECT_NE(found, nullptr) << name;
        EXPECT_TRUE(list->actions().contains(found)) << name;
        return found;
    };

    SelectRow(list, 1);
    action("CopyFailureAction")->trigger();
    const QStringList row = QGuiApplication::clipboard()->text().split('\t');
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[TFailureView::TestColumn], "TestError");
    EXPECT_EQ(row[TFailureView::MessageColumn], "disk on fire");

    action("CopyAllFailuresAction")->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Test\tException\tMessage\tTime\tPlace");
    EXPECT_TRUE(lines[1].startsWith("TestFail\tETestFailure\texpected 3 but was 4"));
    EXPECT_TRUE(lines[3].startsWith("TestOther\t"));
}

TEST_F(RunnerWorkflow, TheTitleCarriesTheOutcome) {
    TGUITestRunner& form = NewRunner();
    const std::string title = form.Caption();
    form.RunSelected();
    EXPECT_EQ(form.Caption(), title + " \u2014 1 failure, 2 errors");
    form.Action("DeselectAllAction")->trigger();
    form.Model().Tick(Passing, true);
    form.RunSelected();
    EXPECT_EQ(form.Caption(), title + " \u2014 2 of 6 tests run: all passed");
    form.Model().Tick(Fake, true);
    form.Model().SetChecked(TestError, false);
    form.Model().SetChecked(TestOther, false);
    form.RunSelected();
    EXPECT_EQ(form.Caption(), title + " \u2014 4 of 6 tests run: 1 failure");
}

// A filtered run speaks only of what ran: the title says how many of the tree's tests, and
// a suite is green only when all of its tests ran and passed.
TEST_F(RunnerWorkflow, AFilteredRunsTitleAndSuitesSpeakOnlyOfWhatRan) {
    TGUITestRunner& form = NewRunner();
    const std::string title = form.Caption();
    const TTestTreeModel& model = form.Model();
    const struct {
        const char* Filter;
        std::string Title;
        TTestStatus Passing;
        TTestStatus Fake;
    } cases[] = {
        {"TestOne", " \u2014 1 of 6 tests run: all passed", TTestStatus::NotRun,
         TTestStatus::NotRun},
        {"TPassingTests", " \u2014 2 of 6 tests run: all passed", TTestStatus::Passed,
         TTestStatus::NotRun},
        {"TestFail", " \u2014 1 of 6 tests run: 1 failure", TTestStatus::NotRun,
         TTestStatus::Failed},
        {"", " \u2014 1 failure, 2 errors", TTestStatus::Passed, TTestStatus::Error},
    };
    for (const auto& c : cases) {
        form.SetFilter(c.Filter);
        form.RunSelected();
        EXPECT_EQ(form.Caption(), title + c.Title) << c.Filter;
        EXPECT_EQ(model.Status(Passing), c.Passing) << c.Filter;
        EXPECT_EQ(model.Status(Fake), c.Fake) << c.Filter;
        // The root holds every test: green only when all six passed, never here.
        EXPECT_NE(model.Status(Root), TTestStatus::Passed) << c.Filter;
    }
}

// The result as JUnit XML, written whole; a path that cannot be written says so and
// leaves nothing behind.
TEST_F(RunnerWorkflow, SaveResultsWritesJUnitXmlOrSaysWhyNot) {
    TGUITestRunner& form = NewRunner();
    EXPECT_FALSE(form.Action("SaveResultsAction")->isEnabled()); // nothing run yet
    form.RunSelected();
    EXPECT_TRUE(form.Action("SaveResultsAction")->isEnabled());
    const QString path = QString::fromStdString(Dir("results.xml"));
    ASSERT_TRUE(form.SaveResults(path));
    EXPECT_EQ(form.StatusMessage(), "Results saved to " + path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(xml.contains("<testsuites")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("tests=\"6\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("disk on fire"));

    // Saved over a link to a private file: the link stays, the file keeps its mode.
    const QString target = QString::fromStdString(Dir("private.xml"));
    const QString link = QString::fromStdString(Dir("link.xml"));
    ASSERT_TRUE(QFile::copy(path, target));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(form.SaveResults(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(std::filesystem::status(target.toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const QString nowhere = QString::fromStdString(Dir("results.xml/results.xml")); // below a file
    EXPECT_FALSE(form.SaveResults(nowhere));
    EXPECT_TRUE(form.StatusMessage().startsWith("The results were not saved: "))
        << form.StatusMessage().toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));

    // A FIFO nobody reads: one sentence at once, for the results and for the report alike,
    // and the window takes the next command.
    const std::string fifo = Dir("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(form.SaveResults(QString::fromStdString(fifo)));
    EXPECT_TRUE(form.StatusMessage().startsWith("The results were not saved: "))
        << form.StatusMessage().toStdString();
    EXPECT_TRUE(form.StatusMessage().contains("nobody reads FIFO"))
        << form.StatusMessage().toStdString();
    EXPECT_FALSE(form.SaveReport(QString::fromStdString(fifo)));
    EXPECT_TRUE(form.StatusMessage().startsWith("The report was not saved: "))
        << form.StatusMessage().toStdString();
    EXPECT_TRUE(form.StatusMessage().contains("nobody reads FIFO"))
        << form.StatusMessage().toStdString();
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());
}

// Stop pressed during a test ends the run before the next one: with tests that each take
// 20 ms, exactly the tests up to the one that pressed Stop have run, each to its end.
TEST_F(RunnerWorkflow, StopEndsTheRunBeforeTheNextTest) {
    constexpr int count = 6;
    constexpr int pressedIn = 2;
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    for (int i = 0; i < count; ++i) {
        suite->AddTest(StepTest([&runner, i] {
            if (i == pressedIn) {
                runner->Action("StopAction")->trigger();
            }
            QThread::msleep(20);
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    form.RunSelected();
    const auto records = form.LastResult()->Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(pressedIn + 1));
    for (int i = 0; i <= pressedIn; ++i) {
        EXPECT_EQ(records[i].Test.get(), &form.Model().Test(1 + i));
        EXPECT_GE(records[i].Duration, std::chrono::milliseconds(20)) << i;
    }
    EXPECT_TRUE(form.LastResult()->WasStopped());
    EXPECT_EQ(form.Model().Status(1 + pressedIn), TTestStatus::Passed);
    EXPECT_EQ(form.Model().Status(2 + pressedIn), TTestStatus::NotRun);
}

// During a run the title says so, not the last run's outcome; the outcome follows.
TEST_F(RunnerWorkflow, TheTitleSaysRunningDuringARun) {
    std::string during;
    GUITestRunner::TGUITestRunner* runner = nullptr;
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(StepTest([&] { during = runner->Caption(); }));
    TGUITestRunner& form = NewRunner(root);
    runner = &form;
    const std::string title = form.Caption();
    form.RunSelected();
    EXPECT_EQ(during, title + " \u2014 running\u2026");
    EXPECT_EQ(form.Caption(), title + " \u2014 all passed");
}

// The filter field is disabled during a run; the focus comes back to it afterwards, so
// Esc still clears it.
TEST_F(RunnerWorkflow, TheFocusComesBackAfterARunAndEscClearsTheFilter) {
    TGUITestRunner& form = NewRunner();
    Show(form);
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    QLineEdit* field = form.FilterField();
    form.FocusFilter();
    QTest::keyClicks(field, "test");
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(form.Window(), Qt::Key_F9);
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
    ASSERT_EQ(form.LastResult()->RunCount(), 6);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());

    form.TestTree()->setFocus();
    form.RunSelected();
    EXPECT_TRUE(form.TestTree()->hasFocus());
}

// Tab goes round the filter and every pane, and back to the filter.
TEST_F(RunnerWorkflow, TabReachesTheFilterAndEveryPane) {
    TGUITestRunner& form = NewRunner();
    Show(form);
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    form.RunSelected(); // the failure list and message pane have content
    form.FocusFilter();
    std::vector<QWidget*> reached;
    for (int i = 0; i < 10 && (reached.empty() || reached.back() != form.FilterField()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{form.TestTree(), form.FailureList(),
                                              form.MessagePane(), form.FilterField()}));
}

// Before any run the message pane is a stand-in; reached by Tab it becomes the text field in
// its place, at its size, with the focus, and Tab goes on round as before.
TEST_F(RunnerWorkflow, TabReachesTheMessagePaneBeforeAnyRun) {
    TGUITestRunner& form = NewRunner();
    Show(form);
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    auto* splitter = form.Window()->findChild<QSplitter*>("ResultSplitter");
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_EQ(form.Window()->findChild<QPlainTextEdit*>("MessagePane"), nullptr);
    const QList<int> sizes = splitter->sizes();
    form.FailureList()->setFocus();
    QTest::keyClick(form.FailureList(), Qt::Key_Tab);
    auto* pane = form.Window()->findChild<QPlainTextEdit*>("MessagePane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), pane);
    EXPECT_EQ(QApplication::activeWindow(), form.Window());
    EXPECT_EQ(form.MessagePane(), pane);
    EXPECT_EQ(splitter->widget(1), pane);
    EXPECT_EQ(splitter->sizes(), sizes);
    EXPECT_EQ(pane->placeholderText(), "Select a failure or error to see its full message.");
    QTest::keyClick(pane, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.FilterField());
}

// After Run failed the tree shows every test, the re-run ones with their new results:
// the saved report holds the same, not the re-run alone.
TEST_F(RunnerWorkflow, SavedResultsAfterRunFailedHoldEveryTestsLatestResult) {
    bool fixed = false;
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(TestFramework::TestSuiteOf<TPassingTests>());
    root->AddTest(StepTest([&] {
        if (!fixed) {
            throw TestFramework::ETestFailure("not yet");
        }
    }));
    TGUITestRunner& form = NewRunner(root);
    const std::string title = form.Caption();
    form.RunSelected();
    fixed = true;
    form.RunFailed();
    ASSERT_EQ(form.LastResult()->RunCount(), 1);
    const QString xml = SavedResults(form);
    EXPECT_TRUE(xml.contains("tests=\"3\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("failures=\"0\"")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("not yet")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("name=\"TestOne\"") && xml.contains("name=\"TestStep\""));
    EXPECT_EQ(form.Caption(), title + " \u2014 all passed");
}

// A test held by two suites runs in both, and the results saved hold it once, with its
// last outcome, as after a re-run: the window must not take its tree's word that each test
// runs once when the tree holds one test twice.
TEST_F(RunnerWorkflow, ATestInTwoSuitesIsSavedOnceWithItsLastOutcome) {
    int runs = 0;
    const auto shared = StepTest([&] {
        if (++runs == 2) {
            throw TestFramework::ETestFailure("failed the second time");
        }
    });
    auto root = std::make_shared<TTestSuite>("Root");
    for (const char* name : {"First", "Second"}) {
        auto suite = std::make_shared<TTestSuite>(name);
        suite->AddTest(shared);
        suite->AddTest(StepTest({}));
        root->AddTest(suite);
    }
    TGUITestRunner& form = NewRunner(root);
    form.RunSelected();
    ASSERT_EQ(runs, 2);
    ASSERT_EQ(form.LastResult()->RunCount(), 4);
    const QString xml = SavedResults(form);
    EXPECT_TRUE(xml.contains("tests=\"3\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("failures=\"1\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("failed the second time")) << xml.toStdString();
}

// The editor dialog shows the default as a hint: OK on the untouched field keeps following
// $VISUAL and $EDITOR instead of pinning today's value in the settings.
TEST_F(RunnerWorkflow, TheEditorDialogShowsTheDefaultAsAHintAndSavesOnlyWhatWasTyped) {
    const QByteArray visual = qgetenv("VISUAL");
    qputenv("VISUAL", "gedit");
    TGUITestRunner& form = NewRunner();
    QString hint;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* field = dialog->findChild<QLineEdit*>()) {
            hint = field->placeholderText();
            shown = field->text();
        }
        dialog->accept();
    });
    form.AskEditorCommand();
    EXPECT_EQ(hint, "gedit +{line} {file}");
    EXPECT_EQ(shown, "");
    EXPECT_FALSE(form.CurrentSettings().EditorCommand.has_value());

    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue("kate {file}");
        dialog->accept();
    });
    form.AskEditorCommand();
    EXPECT_EQ(form.CurrentSettings().EditorCommand, std::optional<std::string>("kate {file}"));
    if (visual.isNull()) {
        qunsetenv("VISUAL");
    } else {
        qputenv("VISUAL", visual);
    }
}
