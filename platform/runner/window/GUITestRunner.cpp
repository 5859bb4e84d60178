/*
 * Puts the public face of the test runner's window over impl_, which holds the widgets, the tree
 * model, the failure list, the settings and the objects that run tests. The constructor has the
 * widgets made, then loads and applies the settings; SetSuite fills the tree, using the ticks kept
 * from those settings. Commands are queued and start only when nothing else is running, and
 * closing during a run stops it first and closes afterwards. The destructor saves if asked to,
 * then cuts the slots before the widgets go. RunTest ties this together: it creates the form, sets
 * the suite, calls the hook and shows the window modally.
 */
#include "platform/runner/window/RunnerWindowParts.h"

#include "platform/runner/window/LazyIconStyle.h"
#include "platform/runner/window/TreeCommands.h"
#include "platform/system/OutputFile.h"
#include "platform/ui/Screen.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeView>

namespace GUITestRunner {

// --- TGUITestRunner ---------------------------------------------------------------------

TGUITestRunner::TGUITestRunner(ui::TComponent* owner)
    : TForm(owner)
    , impl_(std::make_unique<TImpl>(*this)) {
    SetName("GUITestRunner");
    SetCaption(ui::Application ? ui::Application->Title() : std::string("DUnit"));
    // The widgets have to exist before ApplySettings, which works on the splitter, the frame
    // keeper and the tree model.
    HandleNeeded();
    impl_->Stores = std::make_unique<TSettingsStores>(SettingsFilePath());
    const TLoadedSettings loaded = impl_->Stores->Load();
    ApplySettings(loaded.Settings);
    // A problem with loading takes the status line in place of the ready message, so it is not
    // overwritten.
    if (!loaded.Problem.empty()) {
        impl_->SetStatus(FromStd(loaded.Problem));
    } else if (ui::Screen) {
        // Where the density came from, first: a wrong one explains every size in the window.
        const std::string& ignored = ui::Screen->Ignored();
        impl_->SetStatus(FromStd("Ready at " + ui::Screen->Described() +
                                 (ignored.empty() ? "" : ". " + ignored)));
    }
    impl_->UpdateActions();
}

TGUITestRunner::~TGUITestRunner() {
    if (impl_->Options.AutoSave && impl_->Stores->CanOverwrite()) {
        // No exception may leave a destructor, so a failed save is thrown and caught right here,
        // which hands it to the handler like any other error.
        try {
            const TSaveOutcome outcome = impl_->Stores->Save(CurrentSettings());
            if (!outcome.Saved) {
                // The window is going: a box is the one place left to say it.
                throw sys::EInOutError(outcome.Message);
            }
        } catch (...) {
            ui::HandleEventException(std::current_exception());
        }
    }
    // No slot may run while the widgets are torn down (a list losing its current item
    // emits a signal, say): cut them, then free the widgets while impl_ still exists.
    impl_->Slots.reset();
    DestroyHandle();
}

QWidget* TGUITestRunner::CreateWidget(QWidget*) {
    impl_->Build();
    return impl_->Window;
}

// Replaces the suite and resets what the last one left behind: density columns, failures, progress
// and counters. The saved ticks come from Loaded, so ApplySettings has to run first for them to
// count.
void TGUITestRunner::SetSuite(ITestPtr test) {
    TImpl& d = *impl_;
    std::function<std::optional<bool>(const std::string&)> saved;
    if (!d.Loaded.Selection.empty()) {
        // Three answers are possible: ticked, not ticked, or nullopt for a path the settings do
        // not mention, which lets the model tell a new test from one the user unticked.
        saved = [&d](const std::string& path) -> std::optional<bool> {
            const auto found = d.Loaded.Selection.find(path);
            return found == d.Loaded.Selection.end() ? std::nullopt
                                                     : std::optional<bool>(found->second);
        };
    }
    d.LeaveDensities(); // a new suite is no run's at several densities
    d.Model->SetRoot(std::move(test), saved);
    d.ShownStale = d.Shown != nullptr;
    d.Failures->Clear();
    d.Layout.Progress->Reset(0);
    d.Layout.TestsCounter->setText(
        QString::number(d.Model->Root() ? d.Model->Root()->CountTestCases() : 0));
    for (QLabel* label : {d.Layout.RunCounter, d.Layout.FailuresCounter, d.Layout.ErrorsCounter}) {
        label->setText("0");
    }
    // An empty model has no node 0 to make current.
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

void TGUITestRunner::RunSelected() {
    impl_->Run(std::nullopt);
    // A close asked for during the run was refused by CloseQuery and is carried out here, once Run
    // has returned. The flag is cleared first, so a close that is refused again does not come back
    // after the next run.
    if (impl_->CloseAfterRun) {
        impl_->CloseAfterRun = false;
        Close();
    }
}

// While busy, the window only notes the wish to close and asks the run to stop; refusing now keeps
// the widgets alive for the code still running.
bool TGUITestRunner::CloseQuery() {
    if (impl_->Busy()) {
        impl_->CloseAfterRun = true;
        StopRun();
        return false;
    }
    return TForm::CloseQuery();
}

// This only asks for the stop and returns; the run ends later by itself. With no run of either
// kind, nothing happens and the status line stays.
void TGUITestRunner::StopRun() {
    if (impl_->Controller->Running()) {
        impl_->Controller->Stop();
        impl_->SetStatus("Stopping after the current test...");
    } else if (impl_->DensityRun->Running()) {
        impl_->DensityRun->Stop();
        impl_->SetStatus("Stopping the run at all densities...");
    }
}

void TGUITestRunner::SetAllChecked(bool checked) {
    impl_->Model->SetAllChecked(checked);
}

void TGUITestRunner::SelectFailed() {
    // The failure list is the source here, and SetSuite empties it, so failures of an earlier
    // suite play no part.
    CheckFailed(*impl_->Model, impl_->Failures->Records());
}

void TGUITestRunner::CheckCurrent(bool checked) {
    const int node = TTestTreeModel::NodeOf(impl_->Layout.Tree->currentIndex());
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

void TGUITestRunner::CopyMessage() {
    QGuiApplication::clipboard()->setText(impl_->Failures->Pane()->toPlainText());
}

// The option is a pointer to a member, so one function serves every flag; three of them also have
// an effect beyond the stored value.
void TGUITestRunner::SetOption(bool TRunnerOptions::*option, bool on) {
    TImpl& d = *impl_;
    d.Options.*option = on;
    if (option == &TRunnerOptions::MessagePaneVisible) {
        QSplitter& splitter = *d.Layout.ResultSplitter;
        // The sizes are read before hiding, since a splitter reports 0 for a hidden pane. The
        // visibility check keeps a second switching off from replacing the remembered sizes with
        // that 0.
        if (!on && d.Failures->PaneWidget()->isVisible()) {
            const QList<int> sizes = splitter.sizes();
            d.ShownPaneSizes.assign(sizes.begin(), sizes.end());
        }
        d.Failures->PaneWidget()->setVisible(on);
    } else if (option == &TRunnerOptions::PicturesPaneVisible) {
        d.PicturesView->SetShown(on);
    } else if (option == &TRunnerOptions::AutoSave && d.Stores->CanOverwrite()) {
        // The choice itself is kept at once, whether or not the user saves.
        const TSaveOutcome outcome = d.Stores->SaveAutoSave(on);
        if (!outcome.Message.empty()) {
            d.SetStatus(FromStd(outcome.Message));
        }
    }
}

void TGUITestRunner::PostCommand(QAction& action, void (*run)(TGUITestRunner& runner)) {
    if (impl_->CommandPending) {
        return; // a second press before the first started: one run
    }
    impl_->CommandPending = true;
    // Queued, so the command starts from the event loop after the press has been handled. Slots is
    // the context object: once the destructor has reset it, Qt drops a call still waiting, and
    // this is not used after its end. The action is held by reference and has to live until then.
    QMetaObject::invokeMethod(impl_->Slots.get(), ui::Guarded([this, &action, run] {
                                  // Cleared before the command runs, so an exception from it
                                  // cannot leave later commands blocked.
                                  impl_->CommandPending = false;
                                  // Checked again because the action may have been disabled, or a
                                  // run started, between the press and this call.
                                  if (action.isEnabled() && !impl_->Busy()) {
                                      run(*this);
                                  }
                              }),
                              Qt::QueuedConnection);
}

// A command that is queued but not started counts as running, so there is no gap between the press
// and the start.
bool TGUITestRunner::Running() const {
    return impl_->Busy() || impl_->CommandPending;
}

// Only the controller's result is given; a run at several densities goes through DensityRun and is
// not looked at here.
const TTestResult* TGUITestRunner::LastResult() const {
    return impl_->Controller->Result();
}

TRunnerSettings TGUITestRunner::CurrentSettings() const {
    const TImpl& d = *impl_;
    // The remembered pane sizes go along so that a hidden message pane can be saved with the sizes
    // it had when shown.
    TRunnerSettings settings = CaptureSettings(d.Parts(), d.Options, d.ShownPaneSizes, d.Ppi);
    settings.EditorCommand = d.EditorCommand;
    settings.Densities = d.Densities;
    settings.SaveFolder = d.SaveFolder;
    return settings;
}

void TGUITestRunner::ApplySettings(const TRunnerSettings& settings) {
    TImpl& d = *impl_;
    // The whole set is kept because its selection is needed again: SetSuite looks up each path
    // there when a suite arrives after the settings.
    d.Loaded = settings;
    d.Options = settings.Options;
    d.EditorCommand = settings.EditorCommand;
    d.Densities = settings.Densities;
    d.SaveFolder = settings.SaveFolder;
    d.SetOptionActions();
    ApplyGeometry(d.Parts(), settings, d.Ppi);
    // Called after the geometry is set, since the keeper checks the placement the window has now.
    d.Frame->Placed();
    // What the hidden pane will get back when shown, and saves meanwhile.
    const QList<int> sizes = d.Layout.ResultSplitter->sizes();
    // Saved sizes are taken only when there are exactly two; otherwise the splitter's present
    // sizes serve.
    d.ShownPaneSizes = settings.ResultSplitter.size() == 2
                           ? settings.ResultSplitter
                           : std::vector<int>(sizes.begin(), sizes.end());
    ApplySelection(*d.Model, settings);
}

const TRunnerOptions& TGUITestRunner::Options() const {
    return impl_->Options;
}

bool TGUITestRunner::SaveConfiguration() {
    TImpl& d = *impl_;
    const TSaveOutcome outcome = d.Stores->Save(CurrentSettings());
    // Saved, or not, or saved in place of another window's settings: the message says which.
    d.SetStatus(outcome.Message.empty() ? QString("Configuration saved")
                                        : FromStd(outcome.Message));
    return outcome.Saved;
}

void TGUITestRunner::RestoreSaved() {
    TImpl& d = *impl_;
    const TLoadedSettings loaded = d.Stores->Load();
    // What Load returned is applied even when it reports a problem; the problem then replaces the
    // usual message.
    ApplySettings(loaded.Settings);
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

QTreeView* TGUITestRunner::FailureList() const {
    return impl_->Failures->List();
}

QPlainTextEdit* TGUITestRunner::MessagePane() const {
    return impl_->Failures->Pane();
}

TRunProgressBar* TGUITestRunner::ProgressBar() const {
    return impl_->Layout.Progress;
}

QLabel* TGUITestRunner::Counter(std::string_view objectName) const {
    // The length is passed along because a string_view need not end in a zero. The result is null
    // when no label has that name.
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

namespace {

std::function<void(TGUITestRunner&)>& RunnerCreated() {
    // A static inside the function is made on first use, so a hook can be set even while other
    // static objects are being initialised.
    static std::function<void(TGUITestRunner&)> hook;
    return hook;
}

} // namespace

// A later hook replaces the earlier one, and an empty function removes it.
void SetOnRunnerCreated(std::function<void(TGUITestRunner&)> hook) {
    RunnerCreated() = std::move(hook);
}

void RunTest(ITestPtr test) {
    if (!ui::Application) {
        throw sys::EInvalidOperation("The test runner needs the application object");
    }
    // Set before the form is created, because its constructor takes the caption from this title.
    ui::Application->SetTitle("DUnit");
    UseLazyIconStyle();
    // Outside the protection below: when creating fails there is nothing to free.
    std::unique_ptr<TGUITestRunner> form(ui::Application->CreateForm<TGUITestRunner>());
    form->SetSuite(std::move(test));
    // The hook comes after SetSuite and before ShowModal, so it sees a filled tree in a window
    // that is not yet in its modal loop.
    if (RunnerCreated()) {
        RunnerCreated()(*form);
    }
    // Returns when the window is closed; the form is then destroyed, which is when the automatic
    // save happens.
    form->ShowModal();
}

void RunRegisteredTests() {
    RunTest(TestFramework::RegisteredTests());
}

} // namespace GUITestRunner
