/*
 * Joins the test tree, the run controller, the failure list and the stored settings into one
 * window. The form's methods work on the state in TImpl, whose widgets Build creates when the form
 * asks for its widget. A run goes from RunSelected or RunFailed through TImpl::Run to the
 * controller, which is handed callbacks to RunStarting, Refresh and RunEnded, while the listener
 * has the tree model and the failure records to fill. UpdateActions derives what is enabled from
 * that state and has to follow each change to it. Loaded settings wait for SetSuite to apply their
 * ticks to the new tree.
 */
#include "platform/runner/GUITestRunner.h"

#include "platform/runner/FailureView.h"
#include "platform/runner/RunnerLayout.h"
#include "platform/runner/SettingsAdapter.h"
#include "platform/runner/SourceOpener.h"
#include "platform/runner/StatusLamps.h"
#include "platform/runner/TreeCommands.h"
#include "platform/runner/TreeListener.h"
#include "platform/system/AtomicFile.h"
#include "platform/testing/JUnitReport.h"
#include "platform/ui/Screen.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace GUITestRunner {

using TestFramework::ITestPtr;
using TestFramework::TTestResult;

namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Falls back to 96 when there is no screen object or it reports no positive density, so scaling
// always has a usable number.
int ScreenDensity() {
    return ui::Screen && ui::Screen->PixelsPerInch() > 0 ? ui::Screen->PixelsPerInch() : 96;
}

// Only 1 takes the singular: "1 error", but "0 errors" and "2 errors".
QString Counted(int count, const char* one, const char* many) {
    return QString("%1 %2").arg(count).arg(count == 1 ? one : many);
}

} // namespace

// --- the window's private parts ---------------------------------------------------------

struct TGUITestRunner::TImpl {
    explicit TImpl(TGUITestRunner& form)
        : Form(form) {}

    TGUITestRunner& Form;
    // Read once, so that building the window and capturing or applying its settings all use the
    // same density.
    const int Ppi = ScreenDensity();
    // Widgets: children of Window, which the form owns as its view.
    QMainWindow* Window = nullptr;
    // A child of Window, so it lives no longer than the widgets do.
    TTestTreeModel* Model = nullptr;
    std::unique_ptr<TFailureView> Failures;
    TRunnerLayout Layout;
    TRunnerCommands Commands;
    std::unique_ptr<TRunController> Controller;
    std::unique_ptr<TTreeListener> Listener;
    TRunDisplay Display;
    // The context of every connection whose slot reaches into this object: deleting it
    // cuts them all at once.
    std::unique_ptr<QObject> Slots = std::make_unique<QObject>();

    TRunnerOptions Options;
    TRunnerSettings Loaded;                   // the selection in it applies to the tree built later
    std::optional<std::string> EditorCommand; // none: the default
    // The failure list's and message pane's sizes when the pane was last shown.
    std::vector<int> ShownPaneSizes;
    std::string SettingsPath;
    // False while the settings file exists but could not be read: nothing may replace it.
    bool CanOverwrite = true;
    // Set by CloseQuery when the user closes the window during a run; RunSelected and RunFailed
    // act on it once the controller has returned.
    bool CloseAfterRun = false;
    // The run in progress re-runs some tests: the others keep their statuses and times.
    bool KeepOtherStatuses = false;
    // The status line says why Run is disabled or what the filter does: it goes when
    // that changes.
    bool StatusExplainsSelection = false;

    // Needs Build to have run, since Failures and Model are dereferenced here.
    TSettingsParts Parts() const { return {Form, Layout, *Failures, *Model}; }

    // The order matters: the failure view takes the model, the layout takes both, the commands
    // need the layout's tree, and the listener writes into the failure view's records.
    // ConnectViews comes after all of them because its slots end in UpdateActions, which asks the
    // controller whether a run is on.
    void Build() {
        Window = new QMainWindow(nullptr, Qt::Window);
        Model = new TTestTreeModel(Window);
        Failures = std::make_unique<TFailureView>(*Model, Ppi);
        Layout = BuildRunnerLayout(*Window, *Model, *Failures, Ppi);
        BuildCommands(Commands, *Window, *Layout.Tree, Form, *Slots);
        if (auto* toolBar = Window->findChild<QToolBar*>("MainToolBar")) {
            toolBar->setIconSize(IconSizeAt(Ppi));
        }
        Controller = std::make_unique<TRunController>(*Model);
        Listener = std::make_unique<TTreeListener>(*Model, Failures->Records());
        // The last callback answers true once the form has a modal result or the application is
        // terminating.
        Display = {[this] { RunStarting(); }, [this] { Refresh(); }, [this] { RunEnded(); },
                   [this] {
                       return Form.ModalResult() != ui::mrNone ||
                              (ui::Application && ui::Application->Terminated());
                   }};
        ConnectViews();
        // The tree is where the user starts: selecting and running tests.
        Window->setFocusProxy(Layout.Tree);
        Layout.Tree->setFocus();
    }

    void ConnectViews() {
        const auto guarded = [this](auto slot) {
            return ui::Guarded(std::move(slot));
        };
        QTreeWidget* list = Failures->List();
        QObject::connect(list, &QTreeWidget::currentItemChanged, Slots.get(),
                         guarded([this] { ShowSelectedFailure(); }));
        QObject::connect(list, &QTreeWidget::itemActivated, Slots.get(),
                         guarded([this] { Form.OpenSelectedSource(); }));
        // A new column width changes which cells are cut, and so which need a tool tip.
        QObject::connect(list->header(), &QHeaderView::sectionResized, Slots.get(),
                         guarded([this] { Failures->UpdateToolTips(); }));
        QObject::connect(Layout.Filter, &QLineEdit::textChanged, Slots.get(),
                         guarded([this](const QString& text) { Form.SetFilter(text); }));
        // Esc in the field clears it (the field keeps the focus).
        auto* clear = new QAction(Layout.Filter);
        // Limited to the field itself, so Esc pressed elsewhere in the window does not wipe the
        // filter.
        clear->setShortcut(Qt::Key_Escape);
        clear->setShortcutContext(Qt::WidgetShortcut);
        Layout.Filter->addAction(clear);
        QObject::connect(clear, &QAction::triggered, Slots.get(),
                         guarded([this] { Layout.Filter->clear(); }));
        // A view gets a new selection model when its model is set, so this connection has to be
        // made after the layout has given the tree its model.
        QObject::connect(Layout.Tree->selectionModel(), &QItemSelectionModel::currentChanged,
                         Slots.get(), guarded([this] { UpdateActions(); }));
        QObject::connect(Model, &QAbstractItemModel::modelReset, Slots.get(),
                         guarded([this] { UpdateActions(); }));
        // The counts of the next run change with the check boxes and the filter.
        QObject::connect(
            Model, &QAbstractItemModel::dataChanged, Slots.get(),
            guarded([this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // Changes to other roles, such as a new icon or time, do not alter what the next
                // run holds, so they skip the recount.
                if (roles.contains(Qt::CheckStateRole)) {
                    UpdateActions();
                }
            }));
        QObject::connect(Model, &QAbstractItemModel::layoutChanged, Slots.get(),
                         guarded([this] { UpdateActions(); }));
    }

    // Marks the text as ordinary news, which UpdateSelection will not replace with "Ready". A
    // caller showing a selection note must set the flag after this call.
    void SetStatus(const QString& text) {
        Layout.Status->setText(text);
        StatusExplainsSelection = false;
    }

    // Why Run is disabled, or what a filter does to it, while that is the news.
    QString SelectionNote() const {
        if (Model->NodeCount() == 0) {
            return {};
        }
        const bool filtered = !Model->Filter().isEmpty();
        // Two different reasons lead to zero: nothing is ticked at all, or the filter hides what
        // is. With three ticked tests and a filter matching none of them, the second note appears.
        if (Model->RunnableTestCount() == 0) {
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

    // The selection count, and the status line when the selection is what it explains.
    void UpdateSelection() {
        // The first number is what Run would execute, so a filter lowers it even though the ticks
        // stay.
        Layout.SelectionCount->setText(QString("%1 of %2 tests selected")
                                           .arg(Model->RunnableTestCount())
                                           .arg(Model->TestCount()));
        // During a run the status line tells of the run and is left alone.
        if (Controller->Running()) {
            return;
        }
        const QString note = SelectionNote();
        if (!note.isEmpty()) {
            SetStatus(note);
            StatusExplainsSelection = true;
        } else if (StatusExplainsSelection) {
            // Only a note about the selection is taken back. A message such as "Configuration
            // saved" stays until something else is written.
            SetStatus("Ready");
        }
    }

    // Sets every command by whether a run is on, then refines those that need more than that. Stop
    // must come after the loop, which gives it the opposite value. The end of the method may
    // rewrite the status line, so callers with a message of their own set it afterwards.
    void UpdateActions() {
        const bool idle = !Controller->Running();
        const bool haveTests = Model->NodeCount() > 0;
        for (QAction* action : Commands.All()) {
            action->setEnabled(idle);
        }
        Commands.StopAction->setEnabled(!idle);
        Commands.RunAction->setEnabled(idle && Model->RunnableTestCount() > 0);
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
        // A result is there once a run has been made; before that there is nothing to save.
        Commands.SaveResultsAction->setEnabled(idle && Controller->Result());
        Commands.RunFailedAction->setEnabled(idle && haveTests && !Model->FailedTests().empty());
        Commands.CopyMessageToClipboardAction->setEnabled(idle && Failures->Selected());
        UpdateSelection();
    }

    // The option actions from Options (each toggle writes back into Options).
    void SetOptionActions() {
        // Works from a copy and puts it back after the loop, so Options comes out unchanged even
        // if setting an action wrote into it.
        const TRunnerOptions options = Options;
        for (const TCommand& command : CommandTable()) {
            if (command.Option) {
                // Keeps setChecked from emitting toggled, which would look like a choice by the
                // user.
                const QSignalBlocker quiet(Commands.*command.Action);
                (Commands.*command.Action)->setChecked(options.*command.Option);
            }
        }
        Options = options;
        // With the signals blocked nobody else shows or hides the pane, so it is done here.
        Failures->Pane()->setVisible(options.ErrorBoxVisible);
    }

    void ShowSelectedFailure() {
        UpdateActions();
        Failures->ShowSelected();
        const TFailureRecord* record = Failures->Selected();
        // A failure tied to no tree node leaves the tree's current row where it is.
        if (record && record->Node >= 0) {
            const QModelIndex node = Model->IndexOf(record->Node);
            Layout.Tree->scrollTo(node);
            Layout.Tree->setCurrentIndex(node);
        }
    }

    // A run ---------------------------------------------------------------------------

    // Runs `plan`, or without one what the tree would run next.
    void Run(std::optional<std::vector<int>> plan) {
        // Set before the controller starts, because RunStarting passes it on to the listener.
        KeepOtherStatuses = plan.has_value();
        TestFramework::ITestListener* const listeners[] = {Listener.get()};
        Controller->Run(listeners, Display, Options.BreakOnFailures, std::move(plan));
    }

    // Prepares the views for a new run. The listener gets the plan before the first result comes
    // in, and the old failures go so that the list holds this run's alone. The tree is locked
    // against changes until RunEnded unlocks it.
    void RunStarting() {
        Listener->Start(Controller->Plan(), KeepOtherStatuses);
        Failures->Clear();
        // The bar's full length is the number of planned tests; Refresh then sets how many are
        // done, for example 3 of 8.
        Layout.Progress->Reset(static_cast<int>(Controller->Plan().size()));
        // A request to close left from an earlier run must not close the window after this one.
        CloseAfterRun = false;
        Model->SetReadOnly(true);
        UpdateActions();
        // Comes last, over whatever UpdateActions may have written.
        SetStatus("Running...");
    }

    // Brings counters, progress, tree and failure list up to date with the run.
    void Refresh() {
        // Flushed before the rest, so that the tree is current when it is scrolled to the running
        // test below.
        Model->FlushChanges();
        if (const TTestResult* result = Controller->Result()) {
            Layout.RunCounter->setText(QString::number(result->RunCount()));
            Layout.FailuresCounter->setText(QString::number(result->FailureCount()));
            Layout.ErrorsCounter->setText(QString::number(result->ErrorCount()));
            Layout.Progress->SetValue(Controller->Done());
            Layout.Progress->SetFailed(!result->WasSuccessful());
        }
        Layout.ElapsedTime->setText(ElapsedText(Controller->ElapsedMs()));
        Failures->AddPending();
        // Current is negative while no test is running; there is then nothing to scroll to.
        if (Options.ShowTestedNode && Listener->Current() >= 0) {
            Layout.Tree->scrollTo(Model->IndexOf(Listener->Current()));
        }
    }

    // "DUnit — 2 failures, 1 error", "DUnit — all passed": the outcome at a glance, also
    // in the task bar.
    static std::string OutcomeTitle(const TTestResult& result) {
        // Two failures and one error in a stopped run give "2 failures, 1 error (stopped)"; a kind
        // with no entries is left out, and with neither the text is "all passed".
        QStringList parts;
        if (result.FailureCount() > 0) {
            parts << Counted(result.FailureCount(), "failure", "failures");
        }
        if (result.ErrorCount() > 0) {
            parts << Counted(result.ErrorCount(), "error", "errors");
        }
        QString outcome = parts.isEmpty() ? QString("all passed") : parts.join(", ");
        if (result.WasStopped()) {
            outcome += " (stopped)";
        }
        const std::string title = ui::Application ? ui::Application->Title() : std::string();
        return (title.empty() ? std::string("DUnit") : title) + " — " + outcome.toStdString();
    }

    // Unlocks the tree, lets the listener finish, and only then refreshes, so that the views show
    // the final state. The buttons follow, then caption and status line. Relies on the controller
    // holding a result by now.
    void RunEnded() {
        Model->SetReadOnly(false);
        Listener->Finish();
        Refresh();
        UpdateActions();
        const TTestResult& result = *Controller->Result();
        Form.SetCaption(OutcomeTitle(result));
        SetStatus(QString("%1: %2 run, %3, %4 in %5")
                      .arg(result.WasStopped() ? "Stopped" : "Finished")
                      .arg(result.RunCount())
                      .arg(Counted(result.FailureCount(), "failure", "failures"))
                      .arg(Counted(result.ErrorCount(), "error", "errors"))
                      .arg(ElapsedText(Controller->ElapsedMs())));
        // Times changed: a tree sorted by them is sorted anew.
        if (Model->SortColumn() == TTestTreeModel::DurationColumn) {
            Model->sort(TTestTreeModel::DurationColumn, Model->SortOrder());
        }
        QTreeWidget* list = Failures->List();
        // Puts the first failure's message in view without a click, but keeps a row the user
        // picked while the run was going.
        if (list->topLevelItemCount() > 0 && !list->currentItem()) {
            list->setCurrentItem(list->topLevelItem(0));
        }
    }
};

// --- TGUITestRunner ---------------------------------------------------------------------

TGUITestRunner::TGUITestRunner(ui::TComponent* owner)
    : TForm(owner)
    , impl_(std::make_unique<TImpl>(*this)) {
    SetName("GUITestRunner");
    SetCaption(ui::Application ? ui::Application->Title() : std::string("DUnit"));
    // Brings about CreateWidget and with it Build; the settings and status calls below reach into
    // those widgets.
    HandleNeeded();
    impl_->SettingsPath = SettingsFilePath();
    const TLoadedSettings loaded = LoadSettings(impl_->SettingsPath);
    ApplySettings(loaded.Settings);
    // While false, neither the destructor nor a change of the AutoSave option writes the file, so
    // a file that could not be read keeps its contents.
    impl_->CanOverwrite = loaded.CanOverwrite;
    if (!loaded.Problem.empty()) {
        impl_->SetStatus(FromStd(loaded.Problem));
    }
    // The problem message survives this: no tests are loaded yet, so there is no selection note,
    // and SetStatus has cleared the flag that would bring back "Ready".
    impl_->UpdateActions();
}

// Saves first, because CurrentSettings reads sizes and ticks from the live widgets and model.
TGUITestRunner::~TGUITestRunner() {
    if (impl_->Options.AutoSave && impl_->CanOverwrite) {
        try {
            const std::string why = SaveSettings(impl_->SettingsPath, CurrentSettings());
            if (!why.empty()) {
                // The window is going: there is nowhere else to say it.
                qWarning("%s", why.c_str());
            }
        } catch (...) {
            // An exception leaving a destructor would end the program, so it is reported here
            // instead.
            ui::HandleEventException(std::current_exception());
        }
    }
    // No slot may run while the widgets are torn down (a list losing its current item
    // emits a signal, say): cut them, then free the widgets while impl_ still exists.
    impl_->Slots.reset();
    DestroyHandle();
}

// The given parent is not used: Build makes a top-level window, which the form takes as its
// widget.
QWidget* TGUITestRunner::CreateWidget(QWidget*) {
    impl_->Build();
    return impl_->Window;
}

// Replaces the tree and puts everything tied to the old one back to zero. May be given a null
// suite: the test counter then shows 0 and no row becomes current.
void TGUITestRunner::SetSuite(ITestPtr test) {
    TImpl& d = *impl_;
    std::function<std::optional<bool>(const std::string&)> saved;
    if (!d.Loaded.Selection.empty()) {
        // Three answers: ticked, not ticked, or nothing for a path the settings do not mention,
        // such as a test added since they were saved.
        saved = [&d](const std::string& path) -> std::optional<bool> {
            const auto found = d.Loaded.Selection.find(path);
            return found == d.Loaded.Selection.end() ? std::nullopt
                                                     : std::optional<bool>(found->second);
        };
    }
    d.Model->SetRoot(std::move(test), saved);
    // The old records hold node numbers of the previous tree, which would now point at other
    // tests.
    d.Failures->Clear();
    d.Layout.Progress->Reset(0);
    d.Layout.TestsCounter->setText(
        QString::number(d.Model->Root() ? d.Model->Root()->CountTestCases() : 0));
    for (QLabel* label : {d.Layout.RunCounter, d.Layout.FailuresCounter, d.Layout.ErrorsCounter}) {
        label->setText("0");
    }
    // Node 0 exists only in a tree that has nodes.
    if (d.Model->NodeCount() > 0) {
        if (d.Options.HideTestNodesOnOpen) {
            HideTestNodes();
        } else {
            d.Layout.Tree->expandAll();
        }
        d.Layout.Tree->setCurrentIndex(d.Model->IndexOf(0));
    }
    d.UpdateActions();
}

const ITestPtr& TGUITestRunner::Suite() const {
    return impl_->Model->Root();
}

// Returns after the run has ended. A close asked for meanwhile is carried out here, when the
// controller is no longer at work; the flag is cleared first so that it counts once.
void TGUITestRunner::RunSelected() {
    impl_->Run(std::nullopt);
    if (impl_->CloseAfterRun) {
        impl_->CloseAfterRun = false;
        Close();
    }
}

void TGUITestRunner::RunFailed() {
    std::vector<int> failed = impl_->Model->FailedTests();
    // With no failed test there is nothing to repeat, and a second run must not start inside one
    // that is going on.
    if (failed.empty() || Running()) {
        return;
    }
    impl_->Run(std::move(failed));
    if (impl_->CloseAfterRun) {
        impl_->CloseAfterRun = false;
        Close();
    }
}

// During a run the window refuses to close but notes the wish and stops the run. When the current
// test is over, control returns to RunSelected or RunFailed, which closes the window.
bool TGUITestRunner::CloseQuery() {
    if (impl_->Controller->Running()) {
        impl_->CloseAfterRun = true;
        StopRun();
        return false;
    }
    return TForm::CloseQuery();
}

void TGUITestRunner::StopRun() {
    if (impl_->Controller->Running()) {
        impl_->Controller->Stop();
        impl_->SetStatus("Stopping after the current test...");
    }
}

void TGUITestRunner::SetAllChecked(bool checked) {
    impl_->Model->SetAllChecked(checked);
}

void TGUITestRunner::SelectFailed() {
    CheckFailed(*impl_->Model, impl_->Failures->Records());
}

void TGUITestRunner::CheckCurrent(bool checked) {
    const int node = TTestTreeModel::NodeOf(impl_->Layout.Tree->currentIndex());
    // Without a current row the node is negative and nothing is ticked.
    if (node >= 0) {
        impl_->Model->Tick(node, checked);
    }
}

void TGUITestRunner::HideTestNodes() {
    ShowSuitesOnly(*impl_->Layout.Tree, *impl_->Model);
}

void TGUITestRunner::ExpandAllNodes() {
    impl_->Layout.Tree->expandAll();
}

// Keeps the field and the model in step whichever side the text comes from. A call with new text
// only fills the field; its textChanged signal calls here again with equal texts, and that second
// call sets the model's filter. Typing in the field arrives directly at the second part.
void TGUITestRunner::SetFilter(const QString& text) {
    TImpl& d = *impl_;
    if (d.Layout.Filter->text() != text) {
        d.Layout.Filter->setText(text); // comes back here through textChanged
        return;
    }
    d.Model->SetFilter(text);
    if (!text.isEmpty()) {
        d.Layout.Tree->expandAll(); // the matches are what the user is looking for
    }
}

void TGUITestRunner::FocusFilter() {
    impl_->Layout.Filter->setFocus(Qt::ShortcutFocusReason);
    // Selected text is replaced by the first key typed, so a new filter needs no clearing.
    impl_->Layout.Filter->selectAll();
}

QLineEdit* TGUITestRunner::FilterField() const {
    return impl_->Layout.Filter;
}

// Also runs when a failure row is activated. The status line tells the outcome, except when no
// failure is selected: then nothing happens.
void TGUITestRunner::OpenSelectedSource() {
    TImpl& d = *impl_;
    const TFailureRecord* record = d.Failures->Selected();
    if (!record) {
        return;
    }
    const TestFramework::TTestFailure& failure = record->Failure;
    if (!failure.HasLocation()) {
        d.SetStatus("No place in the source is known for this failure.");
        return;
    }
    const TSourcePlace place{FromStd(failure.File), static_cast<int>(failure.Line)};
    // An empty answer means the place was opened; otherwise it is the reason shown to the user.
    const QString why = OpenSource(place, EditorCommand());
    d.SetStatus(why.isEmpty() ? QString("Opened %1:%2").arg(place.File).arg(place.Line) : why);
}

QString TGUITestRunner::EditorCommand() const {
    return impl_->EditorCommand ? FromStd(*impl_->EditorCommand) : DefaultEditorCommand();
}

void TGUITestRunner::SetEditorCommand(const QString& command) {
    // Blank text counts as no command, so EditorCommand goes back to the default.
    const QString trimmed = command.trimmed();
    impl_->EditorCommand =
        trimmed.isEmpty() ? std::nullopt : std::optional<std::string>(trimmed.toStdString());
}

void TGUITestRunner::AskEditorCommand() {
    bool ok = false;
    const QString command = QInputDialog::getText(
        impl_->Window, "Editor command",
        "The command that opens a failure's place; {file} and {line} stand for them.\n"
        "Empty: $VISUAL or $EDITOR, else the desktop's default program.",
        QLineEdit::Normal, EditorCommand(), &ok);
    // Tells Cancel, which changes nothing, from an empty entry confirmed with OK, which restores
    // the default.
    if (ok) {
        SetEditorCommand(command);
    }
}

// Returns false when no run has a result yet or the file could not be written; only the second
// case leaves a message. Exceptions other than EInOutError pass on to the caller.
bool TGUITestRunner::SaveResults(const QString& path) {
    TImpl& d = *impl_;
    const TTestResult* result = d.Controller->Result();
    if (!result) {
        return false;
    }
    try {
        const std::string runName = d.Model->Root() ? d.Model->Root()->Name() : std::string();
        // The report goes out through an atomic file, with the whole text handed over in one
        // Commit.
        sys::TAtomicFile file(path.toStdString());
        file.Commit(TestFramework::JUnitReport(*result, runName));
    } catch (const sys::EInOutError& error) {
        d.SetStatus(QString("The results were not saved: %1").arg(error.what()));
        return false;
    }
    d.SetStatus("Results saved to " + path);
    return true;
}

void TGUITestRunner::AskSaveResults() {
    const QString path = QFileDialog::getSaveFileName(impl_->Window, "Save results as",
                                                      "results.xml", "JUnit XML (*.xml)");
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) {
        SaveResults(path);
    }
}

void TGUITestRunner::CopyMessage() {
    // Copies the pane as shown, so the test's path, exception class and place go along with the
    // message.
    QGuiApplication::clipboard()->setText(impl_->Failures->Pane()->toPlainText());
}

// The option is named by a member pointer, so one method serves all of them. Two have an effect at
// once: the message pane is shown or hidden, and AutoSave is written to the settings file. The
// others are read when they are needed.
void TGUITestRunner::SetOption(bool TRunnerOptions::*option, bool on) {
    TImpl& d = *impl_;
    d.Options.*option = on;
    if (option == &TRunnerOptions::ErrorBoxVisible) {
        QSplitter& splitter = *d.Layout.ResultSplitter;
        // Sizes are taken before the pane is hidden, since a splitter reports 0 for a hidden
        // widget. The test for visibility keeps a second "off" from storing such a 0.
        if (!on && d.Failures->Pane()->isVisible()) {
            const QList<int> sizes = splitter.sizes();
            d.ShownPaneSizes.assign(sizes.begin(), sizes.end());
        }
        d.Failures->Pane()->setVisible(on);
    } else if (option == &TRunnerOptions::AutoSave && d.CanOverwrite) {
        // The choice itself is kept at once, whether or not the user saves.
        const std::string why = SaveAutoSave(d.SettingsPath, on);
        if (!why.empty()) {
            d.SetStatus(FromStd(why));
        }
    }
}

bool TGUITestRunner::Running() const {
    return impl_->Controller->Running();
}

const TTestResult* TGUITestRunner::LastResult() const {
    return impl_->Controller->Result();
}

// Passes the remembered pane sizes along, for use when the pane is hidden. The editor command is
// copied as the optional it is, so a default in use is not stored as the user's choice.
TRunnerSettings TGUITestRunner::CurrentSettings() const {
    const TImpl& d = *impl_;
    TRunnerSettings settings = CaptureSettings(d.Parts(), d.Options, d.ShownPaneSizes, d.Ppi);
    settings.EditorCommand = d.EditorCommand;
    return settings;
}

// Options are set before the actions that show them, and the pane's visibility before the
// geometry. Called from the constructor, when the tree is still empty, and again from
// RestoreSaved; Loaded keeps the ticks for a later SetSuite.
void TGUITestRunner::ApplySettings(const TRunnerSettings& settings) {
    TImpl& d = *impl_;
    d.Loaded = settings;
    d.Options = settings.Options;
    d.EditorCommand = settings.EditorCommand;
    d.SetOptionActions();
    ApplyGeometry(d.Parts(), settings, d.Ppi);
    // What the hidden pane will get back when shown, and saves meanwhile.
    const QList<int> sizes = d.Layout.ResultSplitter->sizes();
    // Only a pair fits the two parts of the splitter: stored sizes 300 and 120 are taken, while an
    // empty list gives way to the sizes now on screen.
    d.ShownPaneSizes = settings.ResultSplitter.size() == 2
                           ? settings.ResultSplitter
                           : std::vector<int>(sizes.begin(), sizes.end());
    ApplySelection(*d.Model, settings);
}

const TRunnerOptions& TGUITestRunner::Options() const {
    return impl_->Options;
}

// Saving on the user's request does not ask CanOverwrite. Once it succeeds the file holds these
// settings, so automatic saving is allowed again.
bool TGUITestRunner::SaveConfiguration() {
    TImpl& d = *impl_;
    const std::string why = SaveSettings(d.SettingsPath, CurrentSettings());
    if (!why.empty()) {
        d.SetStatus(FromStd(why));
        return false;
    }
    d.CanOverwrite = true;
    d.SetStatus("Configuration saved");
    return true;
}

// Repeats the constructor's loading steps on the present tree. The status is set last because
// applying ticks can itself write a selection note.
void TGUITestRunner::RestoreSaved() {
    TImpl& d = *impl_;
    const TLoadedSettings loaded = LoadSettings(d.SettingsPath);
    ApplySettings(loaded.Settings);
    d.CanOverwrite = loaded.CanOverwrite;
    d.SetStatus(loaded.Problem.empty() ? QString("Configuration restored")
                                       : FromStd(loaded.Problem));
}

QMainWindow* TGUITestRunner::Window() const {
    return impl_->Window;
}

const TRunnerCommands& TGUITestRunner::Commands() const {
    return impl_->Commands;
}

QAction* TGUITestRunner::Action(std::string_view objectName) const {
    return impl_->Commands.Find(objectName);
}

TTestTreeModel& TGUITestRunner::Model() const {
    return *impl_->Model;
}

QTreeView* TGUITestRunner::TestTree() const {
    return impl_->Layout.Tree;
}

QTreeWidget* TGUITestRunner::FailureList() const {
    return impl_->Failures->List();
}

QPlainTextEdit* TGUITestRunner::MessagePane() const {
    return impl_->Failures->Pane();
}

TRunProgressBar* TGUITestRunner::ProgressBar() const {
    return impl_->Layout.Progress;
}

// Finds the label by its object name among the window's children; null when there is none. The
// length is passed because a string_view need not end in a zero byte.
QLabel* TGUITestRunner::Counter(std::string_view objectName) const {
    return impl_->Window->findChild<QLabel*>(
        QString::fromUtf8(objectName.data(), static_cast<int>(objectName.size())));
}

QString TGUITestRunner::StatusMessage() const {
    return impl_->Layout.Status->text();
}

int TGUITestRunner::PixelsPerInch() const {
    return impl_->Ppi;
}

// --- the runner entry -------------------------------------------------------------------

void RunTest(ITestPtr test) {
    if (!ui::Application) {
        throw sys::EInvalidOperation("The test runner needs the application object");
    }
    // Set before the form is created, whose constructor takes its caption from this title.
    ui::Application->SetTitle("DUnit");
    // Outside the protection below: when creating fails there is nothing to free.
    std::unique_ptr<TGUITestRunner> form(ui::Application->CreateForm<TGUITestRunner>());
    // The tree is filled before the window opens. ShowModal returns when the window is closed, and
    // the form's destructor then saves the settings if AutoSave is on.
    form->SetSuite(std::move(test));
    form->ShowModal();
}

void RunRegisteredTests() {
    RunTest(TestFramework::RegisteredTests());
}

} // namespace GUITestRunner
