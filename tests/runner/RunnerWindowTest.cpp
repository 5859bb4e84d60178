// The runner window: its tree, a run's outcome on every part of the window, stopping and
// closing during a run, and the commands.

#include "ListCells.h"
#include "RunnerFixture.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/system/Debugger.h"
#include "tests/common/ParamNames.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestStatus;

namespace {

// Counters are compared as the text their labels show, so a count that is right inside but not yet
// written to the window still fails a test.
QString CounterText(const TGUITestRunner& form, const char* name) {
    return form.Counter(name)->text();
}

// A message's columns line up when every letter takes the same room: what the user sees,
// whatever the font database says of the font.
void ExpectEvenlySpaced(const QFont& font) {
    // A proportional font gives ten i's far less room than ten W's, so a font that is not
    // monospace fails on the first comparison. The advance must be above zero, or a font that
    // measures nothing would pass with every string equal.
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(QStringLiteral("iiiiiiiiii"));
    EXPECT_GT(advance, 0);
    for (const QString& text : {QStringLiteral("WWWWWWWWWW"), QStringLiteral("mmmmmmmmmm"),
                                QStringLiteral(".........."), QStringLiteral("0000000000")}) {
        EXPECT_EQ(metrics.horizontalAdvance(text), advance)
            << text.toStdString() << " in " << QFontInfo(font).family().toStdString();
    }
}

// The ASSERT checks leave only this helper: a failure is recorded, but the calling test goes on
// with its next line. The enabled check is needed because Qt ignores trigger() on a disabled
// action, which would look like a command without effect.
void Trigger(TGUITestRunner& form, const char* action) {
    QAction* found = form.Action(action);
    ASSERT_NE(found, nullptr) << action;
    ASSERT_TRUE(found->isEnabled()) << action;
    found->trigger();
}

// Tests that press shortcut keys call this first, since Qt matches a window's shortcuts only while
// that window is active. Activation may arrive through the event loop, hence the wait.
void ShowActive(TGUITestRunner& form) {
    form.Show();
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
}

// The colour in the middle of the bar's filled part, as painted.
QRgb PaintedBarColour(TGUITestRunner& form) {
    // The bar is given a fixed size so that the sampled pixel does not depend on the window's
    // layout. The middle lies in the filled part only once the bar is past half, so this is called
    // after a finished run.
    auto* bar = form.ProgressBar();
    bar->resize(300, 20);
    const QImage image = bar->grab().toImage();
    // pixel() returns the alpha in the top byte, while the colour constants hold none: 0xFF123456
    // becomes 0x123456 before it is compared.
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

class RunnerWindow : public RunnerFixture {};

} // namespace

// The default tree has nine nodes: the root, two suites, four tests in the first suite and two in
// the second. Other tests here count on this shape and order.
TEST_F(RunnerWindow, TheTreeHasOneNodePerSuiteAndTestInSuiteOrder) {
    TGUITestRunner& form = NewRunner();
    const auto& model = form.Model();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex root = model.index(0, 0);
    EXPECT_EQ(root.data().toString(), "Root");
    ASSERT_EQ(model.rowCount(root), 2);
    const QModelIndex fake = model.index(0, 0, root);
    const QModelIndex passing = model.index(1, 0, root);
    EXPECT_EQ(fake.data().toString(), "TFakeTests");
    EXPECT_EQ(passing.data().toString(), "TPassingTests");
    QStringList names;
    for (int row = 0; row < model.rowCount(fake); ++row) {
        const QModelIndex test = model.index(row, 0, fake);
        names << test.data().toString();
        EXPECT_EQ(model.parent(test), fake);
        EXPECT_EQ(test.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_TRUE(model.flags(test) & Qt::ItemIsUserCheckable);
    }
    EXPECT_EQ(names, QStringList({"TestPass", "TestFail", "TestError", "TestOther"}));
    EXPECT_EQ(model.rowCount(passing), 2);
    // The counter counts tests and not suites: 4 + 2 = 6, although the tree has nine nodes.
    EXPECT_EQ(CounterText(form, "TestsCounter"), "6");
    EXPECT_TRUE(form.TestTree()->isExpanded(fake));
    EXPECT_EQ(form.Window()->windowTitle(), QString::fromStdString(ui::Application->Title()));
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());
    EXPECT_FALSE(form.Action("StopAction")->isEnabled());
}

TEST_F(RunnerWindow, ARunShowsCountersStatusesProgressFailuresAndMessages) {
    TGUITestRunner& form = NewRunner();
    form.RunSelected();

    EXPECT_EQ(CounterText(form, "RunCounter"), "6");
    EXPECT_EQ(CounterText(form, "FailuresCounter"), "1");
    // TestError and TestOther count as errors and TestFail as the one failure, so the failure list
    // below has 1 + 2 = 3 rows.
    EXPECT_EQ(CounterText(form, "ErrorsCounter"), "2");
    EXPECT_FALSE(CounterText(form, "ElapsedTime").isEmpty());

    const auto& model = form.Model();
    // A suite takes the worst status found beneath it. Fake holds a pass, a failure and two errors
    // and so becomes Error, which carries on up to Root; Passing stays Passed because its
    // neighbour's result does not reach it.
    const std::vector<std::pair<int, TTestStatus>> statuses = {
        {TestPass, TTestStatus::Passed}, {TestFail, TTestStatus::Failed},
        {TestError, TTestStatus::Error}, {TestOther, TTestStatus::Error},
        {TestOne, TTestStatus::Passed},  {Fake, TTestStatus::Error},
        {Passing, TTestStatus::Passed},  {Root, TTestStatus::Error}};
    for (const auto& [node, status] : statuses) {
        EXPECT_EQ(model.Status(node), status) << model.Path(node);
    }

    auto* bar = form.ProgressBar();
    EXPECT_EQ(bar->Maximum(), 6);
    EXPECT_EQ(bar->Value(), 6);
    EXPECT_EQ(bar->BarColour(), GUITestRunner::FailColour);
    // The property and the painted pixel are checked separately, since a bar could hold the right
    // colour and still be drawn in another.
    EXPECT_EQ(PaintedBarColour(form), GUITestRunner::FailColour);

    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(Cell(list, 0, 0), "TestFail");
    EXPECT_EQ(Cell(list, 0, 1), "ETestFailure"); // the full name is in the message pane
    // The message has a line break after "4". The list shows it as a space to keep the row on one
    // line, while the pane keeps the break, as checked below.
    EXPECT_EQ(Cell(list, 0, 2), "expected 3 but was 4 second line of the message");
    using GUITestRunner::TFailureView;
    EXPECT_TRUE(Cell(list, 0, TFailureView::PlaceColumn).contains("RunnerFixture.h:"))
        << Cell(list, 0, TFailureView::PlaceColumn).toStdString();
    EXPECT_TRUE(Cell(list, 0, TFailureView::TimeColumn).endsWith(" ms"));
    EXPECT_EQ(Cell(list, 1, 1), "runtime_error");
    EXPECT_EQ(Cell(list, 1, 2), "disk on fire");
    // The third row is TestOther, for which only the presence of some text in the type column is
    // required.
    EXPECT_FALSE(Cell(list, 2, 1).isEmpty());

    // The first entry is selected at the end; its full message is in the pane.
    EXPECT_EQ(list->currentIndex().row(), 0);
    const QString message = form.MessagePane()->toPlainText();
    EXPECT_TRUE(message.contains("Root/TFakeTests/TestFail")) << message.toStdString();
    EXPECT_TRUE(message.contains("Failure: TestFramework::ETestFailure"));
    EXPECT_TRUE(message.contains("expected 3 but was 4\nsecond line of the message"));
    ExpectEvenlySpaced(form.MessagePane()->font());
    // Choosing a row drives two other parts of the window: the pane shows that entry's message,
    // and the tree's current item moves to the test that raised it.
    SelectRow(list, 1);
    EXPECT_TRUE(form.MessagePane()->toPlainText().contains("Error: std::runtime_error"));
    EXPECT_EQ(form.TestTree()->currentIndex(), model.IndexOf(TestError));
}

// Under a font configuration of tests/runner/fonts (see CMakeLists.txt), the pane really
// uses the font that configuration prefers: the run under it proves something only then.
TEST_F(RunnerWindow, TheMessagePaneUsesTheMonospaceFontTheSystemPrefers) {
    const QByteArray expected = qgetenv("DUNIT_EXPECTED_MONOSPACE");
    if (expected.isEmpty()) {
        GTEST_SKIP() << "only under a font configuration of tests/runner/fonts";
    }
    TGUITestRunner& form = NewRunner();
    form.RunSelected();
    // The pane is checked while it has a message to show, which takes at least one entry in the
    // failure list.
    ASSERT_GT(form.FailureList()->model()->rowCount(), 0);
    EXPECT_EQ(QFontInfo(form.MessagePane()->font()).family(), QString::fromUtf8(expected));
    ExpectEvenlySpaced(form.MessagePane()->font());
}

// Both views' headers leave their labels the room the labels take in the header's font: Qt's
// own header measures them in bold, a look neither view has.
TEST_F(RunnerWindow, TheHeadersMeasureTheirLabelsInTheFontTheyAreDrawnIn) {
    TGUITestRunner& form = NewRunner();
    for (const QTreeView* view : {form.TestTree(), form.FailureList()}) {
        const QHeaderView& header = *view->header();
        // A plain Qt header serves as the reference. It gets the same model, font and sort
        // indicator setting, so the width of the label is the one difference left between the two
        // size hints.
        QHeaderView qts(Qt::Horizontal);
        qts.setModel(view->model());
        qts.setFont(header.font());
        qts.setSortIndicatorShown(header.isSortIndicatorShown());
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            // Qt gives a hidden section a size hint of 0, which says nothing about how its label
            // is measured.
            if (header.isSectionHidden(column)) {
                continue;
            }
            const QString label = view->model()->headerData(column, Qt::Horizontal).toString();
            QFont bold = header.font();
            bold.setBold(true);
            // The expected width is Qt's hint less what bold adds. If a label takes 60 pixels in
            // bold and 54 in the plain font, the extra is 6, and a hint of 80 from Qt must be 74
            // here.
            const int boldExtra = QFontMetrics(bold).size(0, label).width() -
                                  QFontMetrics(header.font()).size(0, label).width();
            EXPECT_EQ(header.sectionSizeHint(column), qts.sectionSizeHint(column) - boldExtra)
                << view->objectName().toStdString() << " " << label.toStdString();
        }
    }
}

TEST_F(RunnerWindow, AnotherRunStartsFromAFreshResult) {
    TGUITestRunner& form = NewRunner();
    form.RunSelected();
    // Without the Fake suite 6 - 4 = 2 tests are left, and both pass. Whatever failure still shows
    // after the second run must therefore come from the first.
    form.Model().SetChecked(Fake, false);
    form.RunSelected();
    EXPECT_EQ(form.LastResult()->RunCount(), 2);
    EXPECT_EQ(CounterText(form, "FailuresCounter"), "0");
    EXPECT_EQ(form.FailureList()->model()->rowCount(), 0);
    // TestFail took no part in the second run, so its Failed status has to be cleared when the run
    // starts; no new result would overwrite it.
    EXPECT_EQ(form.Model().Status(TestFail), TTestStatus::NotRun);
    EXPECT_EQ(form.ProgressBar()->BarColour(), GUITestRunner::PassColour);
    EXPECT_EQ(PaintedBarColour(form), GUITestRunner::PassColour);
}

TEST_F(RunnerWindow, OnlyCheckedTestsUnderCheckedSuitesRun) {
    TGUITestRunner& form = NewRunner();
    form.Model().SetChecked(TestFail, false);
    form.Model().SetChecked(Passing, false); // its tests stay checked but must not run
    form.RunSelected();
    // Of six tests, one is unchecked itself and two are under an unchecked suite, which leaves
    // TestPass, TestError and TestOther. The bar's maximum must be this 3 and not 6, or it would
    // stop halfway.
    EXPECT_EQ(form.LastResult()->RunCount(), 3);
    EXPECT_EQ(form.ProgressBar()->Maximum(), 3);
    for (int node : {TestFail, TestOne, TestTwo}) {
        EXPECT_EQ(form.Model().Status(node), TTestStatus::NotRun) << node;
    }
    EXPECT_EQ(form.Model().Status(TestPass), TTestStatus::Passed);
}

// A runner without a suite is a valid state. Starting a run directly, past the disabled action,
// must create no result at all, so LastResult stays null rather than empty.
TEST_F(RunnerWindow, WithNoTestTheTreeIsEmptyAndRunIsDisabled) {
    TGUITestRunner& form = NewRunner(nullptr);
    EXPECT_EQ(form.Model().rowCount(), 0);
    EXPECT_FALSE(form.Action("RunAction")->isEnabled());
    form.RunSelected(); // harmless
    EXPECT_EQ(form.LastResult(), nullptr);
    EXPECT_EQ(CounterText(form, "TestsCounter"), "0");
}

TEST_F(RunnerWindow, EveryCommandExistsWithItsName) {
    TGUITestRunner& form = NewRunner();
    for (const char* name :
         {"RunAction", "StopAction", "ExitAction", "SelectAllAction", "DeselectAllAction",
          "SelectFailedAction", "SelectCurrentAction", "DeselectCurrentAction",
          "HideTestNodesAction", "ExpandAllNodesAction", "CopyMessageToClipboardAction",
          "ErrorBoxVisibleAction", "SaveConfigurationAction", "RestoreSavedAction",
          "AutoSaveAction", "UseRegistryAction", "HideTestNodesOnOpenAction",
          "ShowTestedNodeAction", "BreakOnFailuresAction"}) {
        // The lookup goes by Qt object name through the window's children, so each action must
        // both carry its name and belong to the window.
        QAction* action = form.Window()->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        // associatedObjects lists what the action has been added to. A single association does not
        // pass; the action must have been added in at least two places.
        EXPECT_FALSE(action->associatedObjects().size() < 2) << name << " is in no menu";
    }
    EXPECT_EQ(form.Action("RunAction")->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(form.Action("StopAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
}

TEST_F(RunnerWindow, DuringARunOnlyStopIsEnabledAndTheTreeIsReadOnly) {
    auto suite = std::make_shared<TTestSuite>("Root");
    // The test body needs the runner, but the runner is built from the suite that holds that body.
    // The pointer is captured by reference and filled in after NewRunner, before RunSelected calls
    // the body; the tests below use the same pattern.
    TGUITestRunner* runner = nullptr;
    std::vector<std::string> enabledDuringRun;
    // It starts as true, the wrong answer, so the check fails if the body never runs.
    bool checkable = true;
    suite->AddTest(StepTest([&] {
        for (QAction* action : runner->Window()->findChildren<QAction*>()) {
            // An action of a disabled widget (the filter field's clear button) cannot fire.
            const auto* owner = qobject_cast<const QWidget*>(action->parent());
            // The enabled state is read from inside the running test, the one moment at which the
            // run's restrictions can be seen. Actions without a name are passed over because they
            // are not commands of the runner.
            if (action->isEnabled() && !action->objectName().isEmpty() &&
                (!owner || owner->isEnabled())) {
                enabledDuringRun.push_back(action->objectName().toStdString());
            }
        }
        // Node 0 is the root, so node 1 is the single test of this suite. Losing the checkable
        // flag is what keeps the user from changing the selection during a run.
        checkable = runner->Model().flags(runner->Model().IndexOf(1)) & Qt::ItemIsUserCheckable;
    }));
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    form.RunSelected();
    EXPECT_EQ(enabledDuringRun, std::vector<std::string>{"StopAction"});
    EXPECT_FALSE(checkable);
    // The restrictions must be lifted when the run ends: Run is enabled again and Stop is not.
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());
    EXPECT_FALSE(form.Action("StopAction")->isEnabled());
    EXPECT_FALSE(form.Running());
}

TEST_F(RunnerWindow, TheStopKeyDuringARunEndsItBeforeTheNextTest) {
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    for (int i = 0; i < 5; ++i) {
        suite->AddTest(StepTest([&, i] {
            if (i == 1) {
                // The key arrives while the second test is running. That test still finishes and
                // is counted, so the run ends with tests 0 and 1, a count of 2.
                QTest::keyClick(runner->Window(), Qt::Key_F2, Qt::ControlModifier);
            }
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    ShowActive(form);
    form.RunSelected();
    EXPECT_EQ(form.LastResult()->RunCount(), 2);
    EXPECT_TRUE(form.LastResult()->WasStopped());
    // Test i is node i + 1, as the root is node 0. Node 3 is therefore the third test, the first
    // one the stop must prevent.
    EXPECT_EQ(form.Model().Status(3), TTestStatus::NotRun);
    EXPECT_TRUE(form.StatusMessage().startsWith("Stopped")) << form.StatusMessage().toStdString();
}

// Input that arrives while a test runs is handled between tests: a key press queued by
// the first test stops a run of many slow tests long before its end.
TEST_F(RunnerWindow, QueuedStopInputIsHandledBetweenTests) {
    constexpr int count = 400;
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    suite->AddTest(StepTest([&] {
        // A zero timer fires only when events are handled, so the key is not pressed inside this
        // test but at the first point between tests where the runner lets events through.
        QTimer::singleShot(0, runner->Window(), [&] {
            QTest::keyClick(runner->Window(), Qt::Key_F2, Qt::ControlModifier);
        });
    }));
    // The remaining 399 tests sleep at least 5 ms each, about two seconds in all. This leaves the
    // runner ample time to handle events before the suite would end by itself.
    for (int i = 1; i < count; ++i) {
        suite->AddTest(StepTest([] { QThread::msleep(5); }));
    }
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    ShowActive(form);
    form.RunSelected();
    EXPECT_TRUE(form.LastResult()->WasStopped());
    // The exact count depends on timing, so only bounds are checked: at least one further test
    // ran, and the run ended before all 400 had.
    EXPECT_GT(form.LastResult()->RunCount(), 1);
    EXPECT_LT(form.LastResult()->RunCount(), count);
}

TEST_F(RunnerWindow, ClosingDuringARunStopsItAndThenCloses) {
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    bool visibleAfterClose = false;
    for (int i = 0; i < 4; ++i) {
        suite->AddTest(StepTest([&, i] {
            if (i == 1) {
                runner->Window()->close(); // as the close box does
                // close() returns with the window still on screen, because closing is put off
                // until the run has ended. The flag starts as false, so the later check also
                // proves that this line was reached.
                visibleAfterClose = runner->Window()->isVisible();
            }
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    form.Show();
    form.RunSelected();
    EXPECT_TRUE(visibleAfterClose);
    // The test that asked for the close is itself completed and counted, which makes 2 of 4.
    EXPECT_EQ(form.LastResult()->RunCount(), 2);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.Window()->isVisible());
}

// The window shown modally is asked to end (its modal result set by code, as a program's own
// Close button does): the run stops after the test running then, not at the suite's end.
TEST_F(RunnerWindow, AModalResultSetDuringARunStopsItAfterThatTest) {
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    for (int i = 0; i < 4; ++i) {
        suite->AddTest(StepTest([&, i] {
            if (i == 1) {
                runner->SetModalResult(ui::mrCancel);
            }
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    // The window is shown without a modal loop, so here the run alone reacts to the modal result.
    // It is set back to mrNone after the run by the test itself.
    form.Show();
    form.RunSelected();
    form.SetModalResult(ui::mrNone);
    EXPECT_TRUE(form.LastResult()->WasStopped());
    EXPECT_EQ(form.LastResult()->RunCount(), 2);
}

// Requests posted to the application object (a closed test form's release) wait for the
// run to end; repainting between tests handles Qt's events only.
TEST_F(RunnerWindow, PostedRequestsAreNotHandledBetweenTests) {
    auto suite = std::make_shared<TTestSuite>("Root");
    // A QPointer turns null when its widget is destroyed, so it tells whether the release has been
    // carried out without touching the form.
    QPointer<QWidget> released;
    int repaintsSeen = 0;
    suite->AddTest(StepTest([&] {
        auto* other = new ui::TForm(ui::Application);
        released = other->Handle();
        other->Release();
    }));
    for (int i = 0; i < 3; ++i) {
        // Each waits out the repaint interval, so the runner handles events between them.
        suite->AddTest(StepTest([&] {
            QThread::msleep(120);
            // The sum goes up once for each later test that still finds the widget alive, so 3
            // means that it outlived each pause between these tests.
            repaintsSeen += released ? 1 : 0;
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    // The count is taken after the runner exists, so requests posted while building it are not put
    // down to the run.
    const std::size_t postedBefore = ui::Application->PostedCount();
    form.RunSelected();
    EXPECT_EQ(repaintsSeen, 3);
    EXPECT_TRUE(released);
    // One more request than before means that the release was neither handled nor lost during the
    // run. ProcessMessages then carries it out and the pointer turns null.
    EXPECT_EQ(ui::Application->PostedCount(), postedBefore + 1);
    ui::Application->ProcessMessages();
    EXPECT_FALSE(released);
}

// A test that shows a form modally runs a nested loop; the runner is disabled meanwhile
// and the run goes on when the form closes.
TEST_F(RunnerWindow, ANestedModalLoopDisablesTheRunnerAndTheRunResumes) {
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    // Both flags start with the value that makes the later checks meaningful: true here fails the
    // test if the timer below never fires, and guardFired becomes true only if the guard had to
    // step in.
    bool runnerEnabledDuringModal = true;
    bool guardFired = false;
    suite->AddTest(StepTest([&] {
        ui::TForm modal(ui::Application);
        // The timer is started before ShowModal, which does not return until the form closes. It
        // fires inside the nested loop, where it reads the runner's state and then closes the
        // form.
        QTimer::singleShot(50, runner->Window(), [&] {
            runnerEnabledDuringModal = runner->Window()->isEnabled();
            modal.Close();
        });
        // Should closing fail, the nested loop still ends, by its modal result.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            modal.SetModalResult(ui::mrCancel);
        });
        guard.start(10000);
        modal.ShowModal();
    }));
    // An empty second test shows that the run goes on after the modal form: the count must reach
    // 2.
    suite->AddTest(StepTest([] {}));
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    form.Show();
    form.RunSelected();
    EXPECT_FALSE(guardFired) << "the nested modal loop did not end when its form closed";
    EXPECT_FALSE(runnerEnabledDuringModal);
    EXPECT_TRUE(form.Window()->isEnabled());
    EXPECT_EQ(form.LastResult()->RunCount(), 2);
    EXPECT_TRUE(form.LastResult()->WasSuccessful());
}

TEST_F(RunnerWindow, SelectAndDeselectCommands) {
    TGUITestRunner& form = NewRunner();
    auto& model = form.Model();
    // Collects the checked nodes in ascending node order, so the expected lists below have to name
    // suites before their tests.
    const auto checked = [&] {
        std::vector<int> nodes;
        for (int node = 0; node < model.NodeCount(); ++node) {
            if (model.Checked(node)) {
                nodes.push_back(node);
            }
        }
        return nodes;
    };
    Trigger(form, "DeselectAllAction");
    EXPECT_EQ(checked(), std::vector<int>{});
    Trigger(form, "SelectAllAction");
    // Select all covers suites as well as tests: the root, two suites and six tests make 9.
    EXPECT_EQ(checked().size(), 9u);

    // Selecting the failed tests works from the statuses of a run, so a run has to come first.
    form.RunSelected();
    Trigger(form, "SelectFailedAction");
    // The suites above the failed tests are checked too. A test under an unchecked suite does not
    // run, so without Root and Fake this selection would run nothing.
    EXPECT_EQ(checked(), (std::vector<int>{Root, Fake, TestFail, TestError, TestOther}));

    form.TestTree()->setCurrentIndex(model.IndexOf(Fake));
    Trigger(form, "DeselectCurrentAction");
    // Deselecting a suite by command clears its tests with it, unlike SetChecked on the model,
    // which changes the suite alone. The root above keeps its check.
    EXPECT_EQ(checked(), std::vector<int>{Root});
    Trigger(form, "DeselectAllAction");
    form.TestTree()->setCurrentIndex(model.IndexOf(TestOne));
    Trigger(form, "SelectCurrentAction");
    // Selecting one test checks the path up to the root but not its neighbour TestTwo, so the run
    // that follows has exactly one test.
    EXPECT_EQ(checked(), (std::vector<int>{Root, Passing, TestOne}));
    form.RunSelected();
    EXPECT_EQ(form.LastResult()->RunCount(), 1);
}

TEST_F(RunnerWindow, TreeAndPaneCommands) {
    TGUITestRunner& form = NewRunner();
    const auto& model = form.Model();
    QTreeView* tree = form.TestTree();
    Trigger(form, "HideTestNodesAction");
    // Hiding test nodes collapses the suites that hold tests, while the root stays open so that
    // the suites can still be seen.
    EXPECT_TRUE(tree->isExpanded(model.IndexOf(Root)));
    EXPECT_FALSE(tree->isExpanded(model.IndexOf(Fake)));
    Trigger(form, "ExpandAllNodesAction");
    EXPECT_TRUE(tree->isExpanded(model.IndexOf(Fake)));
    EXPECT_TRUE(tree->isExpanded(model.IndexOf(Passing)));

    // isHidden is used because this window is never shown: isVisible would be false whatever the
    // command did.
    EXPECT_FALSE(form.MessagePane()->isHidden());
    Trigger(form, "ErrorBoxVisibleAction");
    EXPECT_TRUE(form.MessagePane()->isHidden());
    // The command toggles the pane and the stored option together, so the choice can be saved with
    // the configuration.
    EXPECT_FALSE(form.Options().MessagePaneVisible);
    Trigger(form, "ErrorBoxVisibleAction");
    EXPECT_FALSE(form.MessagePane()->isHidden());

    // Before a run there is no message, and the copy command is disabled. Selecting a row after
    // the run enables it, which Trigger checks.
    EXPECT_FALSE(form.Action("CopyMessageToClipboardAction")->isEnabled());
    form.RunSelected();
    SelectRow(form.FailureList(), 1);
    Trigger(form, "CopyMessageToClipboardAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), form.MessagePane()->toPlainText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("disk on fire"));
}

TEST_F(RunnerWindow, HideTestNodesOnOpenCollapsesTheNewTree) {
    {
        TGUITestRunner& first = NewRunner();
        first.Action("HideTestNodesOnOpenAction")->setChecked(true);
        FreeRunner(first); // auto-saves
    }
    // The second runner reads the option saved when the first was freed and must apply it while
    // building its own tree, without a command being triggered.
    TGUITestRunner& form = NewRunner();
    EXPECT_TRUE(form.Options().HideTestNodesOnOpen);
    EXPECT_FALSE(form.TestTree()->isExpanded(form.Model().IndexOf(Fake)));
}

TEST_F(RunnerWindow, ExitClosesTheWindow) {
    TGUITestRunner& form = NewRunner();
    // The window must be shown first, or the check for not being visible would hold without the
    // command doing anything.
    form.Show();
    Trigger(form, "ExitAction");
    EXPECT_FALSE(form.Visible());
}

TEST_F(RunnerWindow, F9RunsTheTests) {
    TGUITestRunner& form = NewRunner();
    ShowActive(form);
    QTest::keyClick(form.TestTree(), Qt::Key_F9);
    // The wait also ends at once if no run was started. The null check on the result is what shows
    // that the key did start one.
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
    ASSERT_NE(form.LastResult(), nullptr);
    EXPECT_EQ(CounterText(form, "RunCounter"), "6");
}

// The option follows the running test: with it on, the test being run when the window
// repaints is in view, far down a long tree; with it off, the tree stays where it was.
struct TShowTestedCase {
    const char* description;
    bool showTested;
};

class ShowTestedNode : public RunnerFixture,
                       public ::testing::WithParamInterface<TShowTestedCase> {};

TEST_P(ShowTestedNode, TheRunningTestIsBroughtIntoViewOnlyWhenOn) {
    constexpr int count = 200;
    // Test 150 of 200 lies far below the rows that fit into the window, with more tests after it.
    constexpr int watched = 150;
    auto suite = std::make_shared<TTestSuite>("Root");
    TGUITestRunner* runner = nullptr;
    bool inView = false;
    bool checked = false;
    for (int i = 0; i < count; ++i) {
        suite->AddTest(StepTest([&, i] {
            if (i == watched) {
                // Past the repaint interval, so the window repaints before the next test.
                QThread::msleep(120);
            } else if (i == watched + 1) {
                // The repaint takes place between test 150 and test 151, so the tree's position is
                // read from inside test 151, when that repaint has been done.
                QTreeView* tree = runner->TestTree();
                // Test i is node i + 1, so 2 + 150 = 152 is test 151, the one running while this
                // line is executed.
                const QRect row = tree->visualRect(runner->Model().IndexOf(2 + watched));
                inView = tree->viewport()->rect().intersects(row);
                // In the "off" case the expected answer is false, which is also the initial value
                // of inView. This flag tells a row really found out of view from a check that
                // never took place.
                checked = true;
            }
        }));
    }
    TGUITestRunner& form = NewRunner(suite);
    runner = &form;
    form.Action("ShowTestedNodeAction")->setChecked(GetParam().showTested);
    // A small fixed window keeps the number of visible rows low on whatever screen the test runs.
    form.SetBounds(40, 40, 500, 400);
    form.Show();
    const QModelIndex watchedIndex = form.Model().IndexOf(2 + watched);
    ASSERT_EQ(watchedIndex.data().toString(), "TestStep");
    // If the row were in view before the run, the "on" case would pass without any scrolling.
    ASSERT_FALSE(
        form.TestTree()->viewport()->rect().intersects(form.TestTree()->visualRect(watchedIndex)))
        << "the tree must be long enough to hide the watched test at first";
    form.RunSelected();
    ASSERT_TRUE(checked);
    EXPECT_EQ(inView, GetParam().showTested);
}

INSTANTIATE_TEST_SUITE_P(Option, ShowTestedNode,
                         ::testing::Values(TShowTestedCase{"on", true},
                                           TShowTestedCase{"off", false}),
                         testnames::ByDescription());

// A failed build of the tree leaves the model as it was: whole, consistent and usable.
struct TBrokenTreeCase {
    const char* description;
    // The tree is built by a function so that each case creates its own suite inside the test body
    // and not while the tests are being registered.
    std::function<ITestPtr()> make;
    bool throwingSelection;
};

class BrokenTree : public RunnerFixture, public ::testing::WithParamInterface<TBrokenTreeCase> {};

TEST_P(BrokenTree, TheModelKeepsItsPreviousTree) {
    TGUITestRunner& form = NewRunner();
    GUITestRunner::TTestTreeModel& model = form.Model();
    const std::vector<std::string> pathsBefore = model.Paths();
    const ITestPtr rootBefore = model.Root();
    // The spies are attached after the first tree is in place, so they count only signals sent by
    // the failing SetRoot.
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The model asks this function for a saved check state by path. An empty optional gives no
    // answer for that path, so in the other two cases the selection is not what raises.
    const auto selection = [&](const std::string&) -> std::optional<bool> {
        if (GetParam().throwingSelection) {
            throw std::runtime_error("bad selection");
        }
        return std::nullopt;
    };
    EXPECT_THROW(model.SetRoot(GetParam().make(), selection), std::runtime_error);

    // A reset must not even be announced. The new tree therefore has to be complete before the
    // model tells its views, or they would drop their state for a tree that never arrives.
    EXPECT_EQ(aboutToReset.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.Root(), rootBefore);
    EXPECT_EQ(model.Paths(), pathsBefore);
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex fake = model.index(0, 0, model.index(0, 0));
    EXPECT_EQ(fake.data().toString(), "TFakeTests");
    EXPECT_EQ(model.rowCount(fake), 4);
    // Walking from the last test back to its suite shows that the parent links are intact, not
    // just the row counts.
    EXPECT_EQ(model.parent(model.index(3, 0, fake)), fake);
    // Still usable: the window runs its tests, and the model takes a new tree.
    form.RunSelected();
    EXPECT_EQ(form.LastResult()->RunCount(), 6);
    EXPECT_EQ(model.Status(TestFail), TTestStatus::Failed);
    // A null root is accepted and empties the model, which shows that the earlier failure does not
    // block a later change of tree.
    model.SetRoot(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.NodeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Raises, BrokenTree,
    ::testing::Values(TBrokenTreeCase{"root cannot be counted",
                                      [] { return std::make_shared<TBrokenSuite>(); }, false},
                      TBrokenTreeCase{"a branch cannot be listed",
                                      [] {
                                          auto root = std::make_shared<TTestSuite>("Other");
                                          root->AddTest(
                                              TestFramework::TestSuiteOf<TPassingTests>());
                                          // The branch that raises comes after a good one, so the
                                          // failure strikes when part of the new tree has already
                                          // been read.
                                          root->AddTest(std::make_shared<TUnlistableSuite>());
                                          return ITestPtr(root);
                                      },
                                      false},
                      TBrokenTreeCase{"the saved selection raises", [] { return ThreeLevelTree(); },
                                      true}),
    testnames::ByDescription());

// Handing a broken test to the window raises and leaves the window showing the last tree.
TEST_F(RunnerWindow, ABrokenSuiteHandedToTheWindowLeavesItsTree) {
    TGUITestRunner& form = NewRunner();
    EXPECT_THROW(form.SetSuite(std::make_shared<TBrokenSuite>()), std::runtime_error);
    EXPECT_EQ(form.Model().index(0, 0).data().toString(), "Root");
    // The counter and the Run action must agree with the tree that was kept: had they been updated
    // before the suite raised, the window would describe a suite it does not show.
    EXPECT_EQ(CounterText(form, "TestsCounter"), "6");
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());
}

// With no debugger attached, breaking on failures does nothing: the run goes on.
TEST_F(RunnerWindow, BreakOnFailuresWithoutADebuggerDoesNothing) {
    // What follows holds only without a debugger, so the test stops here with a failure if one is
    // attached.
    ASSERT_FALSE(sys::DebuggerAttached());
    TGUITestRunner& form = NewRunner();
    form.Action("BreakOnFailuresAction")->setChecked(true);
    EXPECT_TRUE(form.Options().BreakOnFailures);
    form.RunSelected();
    EXPECT_EQ(form.LastResult()->RunCount(), 6);
    // The suite has to contain a real failure for the option to matter. TestFail supplies it, and
    // the full count of 6 shows that the run went on past it.
    EXPECT_EQ(form.LastResult()->FailureCount(), 1);
}
