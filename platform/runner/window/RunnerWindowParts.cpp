// What keeps the runner window's parts in step: building and joining them, which commands
// can act now, the status line, and a run's start, progress and end.

#include "platform/runner/window/RunnerWindowParts.h"

#include "platform/runner/widgets/StatusLamps.h"
#include "platform/testing/MergedResult.h"
#include "platform/ui/Screen.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStringList>
#include <QToolBar>
#include <QTreeView>

#include <set>

namespace GUITestRunner {

// Joins the window's parts and carries a run through them. Build makes the parts in dependency
// order and ConnectViews then routes changes of selection, check boxes and filter into
// UpdateActions, which ends in UpdateSelection and the status line. Run and ReRun set the Keep
// flags first and then start the controller with Display, whose callbacks RunStarting, Refresh and
// RunEnded read those flags. RunStarting sets up the parts for the plan, Refresh adds the kept
// counts to the live ones, and RunEnded merges the finished result into Shown, on which the next
// re-run builds.
int ScreenDensity() {
    return ui::Screen && ui::Screen->PixelsPerInch() > 0 ? ui::Screen->PixelsPerInch() : 96;
}

QString Counted(int count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so a count of 0 reads "0 failures".
    return QString("%1 %2").arg(count).arg(count == 1 ? one : many);
}

std::string ApplicationTitle() {
    const std::string title = ui::Application ? ui::Application->Title() : std::string();
    return title.empty() ? std::string("DUnit") : title;
}

namespace {

// "DUnit — 2 failures, 1 error", "DUnit — all passed": the outcome at a glance, also
// in the task bar. A run of some of the `tests` says how many ran: "DUnit — 2 of 8 tests
// run: all passed".
std::string OutcomeTitle(const TTestResult& result, int tests) {
    QStringList parts;
    if (result.FailureCount() > 0) {
        parts << Counted(result.FailureCount(), "failure", "failures");
    }
    if (result.ErrorCount() > 0) {
        parts << Counted(result.ErrorCount(), "error", "errors");
    }
    QString outcome = parts.isEmpty() ? QString("all passed") : parts.join(", ");
    // The suffix goes on before the "of" prefix is put in front: one failure in a stopped run of 3
    // out of 8 gives "3 of 8 tests run: 1 failure (stopped)".
    if (result.WasStopped()) {
        outcome += " (stopped)";
    }
    if (result.RunCount() < tests) {
        outcome =
            QString("%1 of %2 run: ").arg(result.RunCount()).arg(Counted(tests, "test", "tests")) +
            outcome;
    }
    return ApplicationTitle() + " — " + outcome.toStdString();
}

} // namespace

// The order matters: the failure view refers to the model, the layout takes both, and the commands
// and connections need the layout's widgets. The controller must exist before ConnectViews,
// because the slots connected there reach UpdateActions, which asks Busy() and so dereferences it
// unchecked.
void TGUITestRunner::TImpl::Build() {
    Window = new QMainWindow(nullptr, Qt::Window);
    // Window is the model's Qt parent and deletes it; this pointer owns nothing.
    Model = new TTestTreeModel(Window);
    Failures = std::make_unique<TFailureView>(*Model, Ppi);
    Layout = BuildRunnerLayout(*Window, *Model, *Failures, Ppi);
    BuildCommands(Commands, *Window, *Layout.Tree, Form, *Slots);
    if (auto* toolBar = Window->findChild<QToolBar*>("MainToolBar")) {
        toolBar->setIconSize(IconSizeAt(Ppi));
    }
    Controller = std::make_unique<TRunController>(*Model);
    Listener = std::make_unique<TTreeListener>(*Model, Failures->Records());
    BuildPictures();
    Frame = std::make_unique<TFrameKeeper>(*Window);
    Editor = std::make_unique<TEditorLauncher>([this](const QString& why) { SetStatus(why); });
    // The callbacks for the start, the refreshes and the end of a run, then a test that turns true
    // once the form has a modal result or the application is terminating. They capture this
    // object, so Display must not be used after it is gone.
    Display = {[this] { RunStarting(); }, [this] { Refresh(); }, [this] { RunEnded(); },
               [this] {
                   return Form.ModalResult() != ui::mrNone ||
                          (ui::Application && ui::Application->Terminated());
               }};
    ConnectViews();
    BuildDensityRun();
    // Tab goes round the filter and the panes.
    QWidget::setTabOrder(Layout.Filter, Layout.Tree);
    // Each call places its second widget right after its first, so the calls have to follow the
    // chain; the last one closes the ring back to the filter.
    QWidget::setTabOrder(Layout.Tree, Failures->List());
    QWidget::setTabOrder(Failures->List(), Failures->PaneWidget());
    QWidget::setTabOrder(Failures->PaneWidget(), Layout.Filter);
    PicturesView->Pane().FollowInTabOrder(Layout.Tree);
    // The tree is where the user starts: selecting and running tests. (Not as the window's
    // focus proxy: Tab would land on the window and be sent to the tree, never reaching
    // the filter.)
    Layout.Tree->setFocus();
}

// Runs after the layout is built, since it connects to the views' selection models. A view that is
// given another model later gets a new selection model, and these connections would not follow it.
void TGUITestRunner::TImpl::ConnectViews() {
    const auto guarded = [](auto slot) {
        return ui::Guarded(std::move(slot));
    };
    QTreeView* list = Failures->List();
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, Slots.get(),
                     guarded([this] { ShowSelectedFailure(); }));
    QObject::connect(list, &QTreeView::activated, Slots.get(),
                     guarded([this] { Form.OpenSelectedSource(); }));
    QObject::connect(list->header(), &QHeaderView::sectionResized, Slots.get(),
                     guarded([this] { Failures->UpdateToolTips(); }));
    // textChanged also fires for a setText from code. Form.SetFilter relies on that: when the
    // field differs from the text it only sets the field, and this slot calls it again with the
    // two equal, which is when the model is filtered.
    QObject::connect(Layout.Filter, &QLineEdit::textChanged, Slots.get(),
                     guarded([this](const QString& text) { Form.SetFilter(text); }));
    // Esc in the field clears it (the field keeps the focus).
    auto* clear = new QAction(Layout.Filter);
    clear->setShortcut(Qt::Key_Escape);
    // The shortcut acts only while the field itself has the focus, so Esc keeps its meaning
    // elsewhere in the window.
    clear->setShortcutContext(Qt::WidgetShortcut);
    Layout.Filter->addAction(clear);
    QObject::connect(clear, &QAction::triggered, Slots.get(),
                     guarded([this] { Layout.Filter->clear(); }));
    QObject::connect(Layout.Tree->selectionModel(), &QItemSelectionModel::currentChanged,
                     Slots.get(), guarded([this] { UpdateActions(); }));
    // A reset clears the current index without emitting currentChanged, so the connection above
    // would miss it and the commands for the current node would stay enabled.
    QObject::connect(Model, &QAbstractItemModel::modelReset, Slots.get(),
                     guarded([this] { UpdateActions(); }));
    // The counts of the next run change with the check boxes and the filter.
    QObject::connect(Model, &TTestTreeModel::CheckStatesChanged, Slots.get(),
                     guarded([this] { UpdateActions(); }));
    QObject::connect(Model, &QAbstractItemModel::layoutChanged, Slots.get(),
                     guarded([this] { UpdateActions(); }));
}

// Every message set here takes the line over from a selection note. UpdateSelection therefore
// raises the flag again after its own call, and never replaces another message with "Ready".
void TGUITestRunner::TImpl::SetStatus(const QString& text) {
    Layout.Status->setText(text);
    StatusExplainsSelection = false;
}

QString TGUITestRunner::TImpl::SelectionNote() const {
    if (Model->NodeCount() == 0) {
        return {};
    }
    const bool filtered = !Model->Filter().isEmpty();
    // The reasons are tried from the most specific on. With 5 tests shown by the filter, none of
    // them ticked, and 3 ticked tests hidden, the first two do not hold and the last one is given.
    if (Model->RunnableTestCount() == 0) {
        if (filtered && Model->ShownTestCount() == 0) {
            return QString("Nothing to run: no test matches the filter \"%1\"")
                .arg(Model->Filter());
        }
        if (Model->SelectedTestCount() == 0) {
            return "Nothing to run: no test is ticked";
        }
        return "Nothing to run: no ticked test matches the filter";
    }
    if (filtered) {
        return QString("Filter on: Run executes the %1 shown")
            .arg(Counted(Model->RunnableTestCount(), "ticked test", "ticked tests"));
    }
    return {};
}

// The number selected is what Run would execute, so a filter lowers it although the ticks stay: 5
// ticked tests of 8, with 3 of them shown, give "3 of 8 tests selected". During a run only this
// count is updated, and the status line is left to the run.
void TGUITestRunner::TImpl::UpdateSelection() {
    Layout.SelectionCount->setText(
        QString("%1 of %2 tests selected").arg(Model->RunnableTestCount()).arg(Model->TestCount()));
    if (Busy()) {
        return;
    }
    const QString note = SelectionNote();
    if (!note.isEmpty()) {
        SetStatus(note);
        StatusExplainsSelection = true;
    } else if (StatusExplainsSelection) {
        SetStatus("Ready");
    }
}

// Sets every command by the idle state first and then narrows single ones, so the general loop has
// to stay ahead of the exceptions. Stop is the opposite of the rest: it is enabled only while a
// run is going.
void TGUITestRunner::TImpl::UpdateActions() {
    const bool idle = !Busy();
    const bool haveTests = Model->NodeCount() > 0;
    for (QAction* action : Commands.All()) {
        action->setEnabled(idle);
    }
    Commands.StopAction->setEnabled(!idle);
    Commands.RunAction->setEnabled(idle && Model->RunnableTestCount() > 0);
    Commands.RunAllDensitiesAction->setEnabled(idle && Model->RunnableTestCount() > 0);
    Layout.Filter->setEnabled(idle);
    for (QAction* action : Failures->List()->actions()) {
        action->setEnabled(idle); // the copy commands: the list is still filling
    }
    for (QAction* action : {Commands.SelectAllAction, Commands.DeselectAllAction,
                            Commands.HideTestNodesAction, Commands.ExpandAllNodesAction}) {
        action->setEnabled(idle && haveTests);
    }
    const bool haveCurrent = Layout.Tree->currentIndex().isValid();
    Commands.SelectCurrentAction->setEnabled(idle && haveCurrent);
    Commands.DeselectCurrentAction->setEnabled(idle && haveCurrent);
    Commands.SelectFailedAction->setEnabled(idle && !Failures->Records().empty());
    // What can be saved depends on the view: the density run's stream while density columns are
    // shown, else the controller's result.
    Commands.SaveResultsAction->setEnabled(
        idle &&
        (DensitiesShown() ? DensityRun->Stream() != nullptr : Controller->Result() != nullptr));
    Commands.SaveReportAction->setEnabled(
        idle &&
        (DensitiesShown() ? DensityRun->Stream() != nullptr : Controller->Result() != nullptr));
    Commands.RunFailedAction->setEnabled(idle && haveTests && Model->FailedTestCount() > 0);
    Commands.CopyMessageToClipboardAction->setEnabled(idle && Failures->Selected());
    UpdateSelection();
}

void TGUITestRunner::TImpl::SetOptionActions() {
    // Works from a copy because a toggled action writes back into Options; the assignment after
    // the loop restores the values in any case.
    const TRunnerOptions options = Options;
    for (const TCommand& command : CommandTable()) {
        // Option is a pointer to a member of TRunnerOptions; table rows without one are plain
        // commands and have no check state to set.
        if (command.Option) {
            const QSignalBlocker quiet(Commands.*command.Action);
            (Commands.*command.Action)->setChecked(options.*command.Option);
        }
    }
    Options = options;
    // With the actions' signals blocked, no toggle slot shows or hides the panes, so it is done
    // here.
    Failures->PaneWidget()->setVisible(options.MessagePaneVisible);
    PicturesView->SetShown(options.PicturesPaneVisible);
}

void TGUITestRunner::TImpl::ShowSelectedFailure() {
    UpdateActions();
    Failures->ShowSelected();
    const TFailureRecord* record = Failures->Selected();
    // A negative node stands for no row in the tree. Otherwise, moving the tree's current index
    // emits its currentChanged, which runs UpdateActions again for the new node.
    if (record && record->Node >= 0) {
        const QModelIndex node = Model->IndexOf(record->Node);
        Layout.Tree->scrollTo(node);
        Layout.Tree->setCurrentIndex(node);
    }
}

// A run ---------------------------------------------------------------------------

void TGUITestRunner::TImpl::Run(std::optional<std::vector<int>> plan) {
    // Read before the plan is moved away below. A run with a plan leaves the other tests' statuses
    // alone, yet its failure list and counters start empty.
    KeepOtherStatuses = plan.has_value();
    KeepOtherResults = false;
    KeptRuns = KeptFailures = KeptErrors = 0;
    TestFramework::ITestListener* const listeners[] = {Listener.get(), Pictures.get()};
    Controller->Run(listeners, Display, Options.BreakOnFailures, std::move(plan));
}

void TGUITestRunner::TImpl::ReRun(std::vector<int> plan) {
    KeepOtherStatuses = true;
    // KeepResultsOutsidePlan dereferences Shown unchecked, so the flag may be true only when there
    // is a result and the tree still shows it.
    KeepOtherResults = Shown != nullptr && !ShownStale;
    TestFramework::ITestListener* const listeners[] = {Listener.get(), Pictures.get()};
    Controller->Run(listeners, Display, Options.BreakOnFailures, std::move(plan));
}

// Needs Shown to be set, which KeepOtherResults guarantees. Failure records are matched by node
// number, but the result's records know only their test, hence the two sets.
void TGUITestRunner::TImpl::KeepResultsOutsidePlan() {
    const std::span<const int> plan = Controller->Plan();
    const std::set<int> nodes(plan.begin(), plan.end());
    std::set<const TestFramework::ITest*> tests;
    for (const int node : plan) {
        tests.insert(&Model->Test(node));
    }
    // The records to keep are copied out first, because Clear empties the list they are in;
    // AddPending then shows them again.
    std::vector<TFailureRecord> kept;
    for (const TFailureRecord& record : Failures->Records()) {
        if (!nodes.contains(record.Node)) {
            kept.push_back(record);
        }
    }
    Failures->Clear();
    Failures->Records() = std::move(kept);
    Failures->AddPending();
    KeptRuns = KeptFailures = KeptErrors = 0;
    // With 8 records shown and 2 of those tests in the plan, KeptRuns becomes 6, and the run
    // counter climbs from 6 back to 8.
    for (const TestFramework::TTestRecord& record : Shown->Records()) {
        if (!tests.contains(record.Test.get())) {
            ++KeptRuns;
            KeptFailures += static_cast<int>(record.FailureCount);
            KeptErrors += static_cast<int>(record.ErrorCount);
        }
    }
}

// The controller must have its plan and result ready before it calls this, as both are used here.
void TGUITestRunner::TImpl::RunStarting() {
    LeaveDensities();
    Listener->Start(Controller->Plan(), KeepOtherStatuses);
    Pictures->Begin(*Controller->Result());
    if (KeepOtherResults) {
        KeepResultsOutsidePlan();
    } else {
        Failures->Clear();
    }
    Layout.Progress->Reset(static_cast<int>(Controller->Plan().size()));
    // Forgets a close asked for during an earlier run; RunFailed looks at the flag once Run has
    // returned.
    CloseAfterRun = false;
    // The filter field and the commands are disabled during the run, which takes the
    // focus away from them.
    QWidget* focused = QApplication::focusWidget();
    FocusBeforeRun = focused && Window->isAncestorOf(focused) ? focused : nullptr;
    Form.SetCaption(ApplicationTitle() + " — running…");
    Model->SetReadOnly(true);
    UpdateActions();
    SetStatus("Running...");
}

void TGUITestRunner::TImpl::Refresh() {
    Model->FlushChanges();
    if (const TTestResult* result = Controller->Result()) {
        const int failures = KeptFailures + result->FailureCount();
        const int errors = KeptErrors + result->ErrorCount();
        Layout.RunCounter->setText(QString::number(KeptRuns + result->RunCount()));
        Layout.FailuresCounter->setText(QString::number(failures));
        Layout.ErrorsCounter->setText(QString::number(errors));
        Layout.Progress->SetValue(Controller->Done());
        // Kept failures count too, so a re-run can show the bar as failed from its start.
        Layout.Progress->SetFailed(failures + errors > 0);
    }
    Layout.ElapsedTime->setText(ElapsedText(Controller->ElapsedMs()));
    Failures->AddPending();
    if (Options.ShowTestedNode && Listener->Current() >= 0) {
        Layout.Tree->scrollTo(Model->IndexOf(Listener->Current()));
    }
}

// UpdateActions has to come before the focus is given back, since a widget that is still disabled
// is passed over. The old Shown is read for the merge before it is replaced, and ShownStale is
// reset only after that.
void TGUITestRunner::TImpl::RunEnded() {
    Model->SetReadOnly(false);
    // The tree listener has finished at the run-ended event, unless an exception ended
    // the run before it.
    if (Listener->InRun()) {
        Listener->Finish();
    }
    Refresh();
    UpdateActions();
    const TTestResult& result = *Controller->Result();
    // An empty base for the merge when nothing earlier is to be kept, so that Shown then holds
    // this run alone.
    static const TTestResult none;
    Shown =
        TestFramework::SharedMergedResult(KeepOtherStatuses && Shown && !ShownStale ? *Shown : none,
                                          Controller->SharedResult(), Model->EachTestOnce());
    ShownStale = false;
    Pictures->Finish(result, KeepOtherStatuses);
    ShowPictures();
    // The caption speaks for everything the tree shows, the status line below for this run only:
    // after re-running 2 failed tests of 8 that had all run, the caption covers 8 while the line
    // says "2 run".
    Form.SetCaption(OutcomeTitle(*Shown, Model->TestCount()));
    if (FocusBeforeRun && FocusBeforeRun->isEnabled() && FocusBeforeRun->isVisible()) {
        FocusBeforeRun->setFocus(Qt::OtherFocusReason);
    }
    FocusBeforeRun = nullptr;
    SetStatus(QString("%1: %2 run, %3, %4 in %5")
                  .arg(result.WasStopped() ? "Stopped" : "Finished")
                  .arg(result.RunCount())
                  .arg(Counted(result.FailureCount(), "failure", "failures"))
                  .arg(Counted(result.ErrorCount(), "error", "errors"))
                  .arg(ElapsedText(Controller->ElapsedMs())));
    Layout.Status->Announce();
    // Times changed: a tree sorted by them is sorted anew.
    if (Model->SortColumn() == TTestTreeModel::DurationColumn) {
        Model->sort(TTestTreeModel::DurationColumn, Model->SortOrder());
    }
    Failures->SelectFirstIfNone();
}

} // namespace GUITestRunner
