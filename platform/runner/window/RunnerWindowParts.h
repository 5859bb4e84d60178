#pragma once

// The runner window's private parts: the widgets, the run and the settings it joins, and
// what keeps them in step. Shared by the window's two source files, GUITestRunner.cpp (the
// window, its runs and settings) and RunnerWorkflows.cpp (filter, re-run, source, export).

#include "platform/runner/editor/SourceOpener.h"
#include "platform/runner/run/TreeListener.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/widgets/StatusLamps.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/runner/window/SettingsAdapter.h"
#include "platform/runner/window/TreeCommands.h"
#include "platform/system/OutputFile.h"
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

inline QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

inline int ScreenDensity() {
    return ui::Screen && ui::Screen->PixelsPerInch() > 0 ? ui::Screen->PixelsPerInch() : 96;
}

inline QString Counted(int count, const char* one, const char* many) {
    return QString("%1 %2").arg(count).arg(count == 1 ? one : many);
}

using TestFramework::ITestPtr;
using TestFramework::TTestResult;

// --- the window's private parts ---------------------------------------------------------

struct TGUITestRunner::TImpl {
    explicit TImpl(TGUITestRunner& form)
        : Form(form) {}

    TGUITestRunner& Form;
    const int Ppi = ScreenDensity();
    // Widgets: children of Window, which the form owns as its view.
    QMainWindow* Window = nullptr;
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
    // The settings file and the native store, as this window last read or wrote them.
    std::unique_ptr<TSettingsStores> Stores;
    bool CloseAfterRun = false;
    // The run in progress re-runs some tests: the others keep their statuses and times.
    bool KeepOtherStatuses = false;
    // The status line says why Run is disabled or what the filter does: it goes when
    // that changes.
    bool StatusExplainsSelection = false;

    TSettingsParts Parts() const { return {Form, Layout, *Failures, *Model}; }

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
        const auto guarded = [](auto slot) {
            return ui::Guarded(std::move(slot));
        };
        QTreeWidget* list = Failures->List();
        QObject::connect(list, &QTreeWidget::currentItemChanged, Slots.get(),
                         guarded([this] { ShowSelectedFailure(); }));
        QObject::connect(list, &QTreeWidget::itemActivated, Slots.get(),
                         guarded([this] { Form.OpenSelectedSource(); }));
        QObject::connect(list->header(), &QHeaderView::sectionResized, Slots.get(),
                         guarded([this] { Failures->UpdateToolTips(); }));
        QObject::connect(Layout.Filter, &QLineEdit::textChanged, Slots.get(),
                         guarded([this](const QString& text) { Form.SetFilter(text); }));
        // Esc in the field clears it (the field keeps the focus).
        auto* clear = new QAction(Layout.Filter);
        clear->setShortcut(Qt::Key_Escape);
        clear->setShortcutContext(Qt::WidgetShortcut);
        Layout.Filter->addAction(clear);
        QObject::connect(clear, &QAction::triggered, Slots.get(),
                         guarded([this] { Layout.Filter->clear(); }));
        QObject::connect(Layout.Tree->selectionModel(), &QItemSelectionModel::currentChanged,
                         Slots.get(), guarded([this] { UpdateActions(); }));
        QObject::connect(Model, &QAbstractItemModel::modelReset, Slots.get(),
                         guarded([this] { UpdateActions(); }));
        // The counts of the next run change with the check boxes and the filter.
        QObject::connect(Model, &TTestTreeModel::CheckStatesChanged, Slots.get(),
                         guarded([this] { UpdateActions(); }));
        QObject::connect(Model, &QAbstractItemModel::layoutChanged, Slots.get(),
                         guarded([this] { UpdateActions(); }));
    }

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
        Layout.SelectionCount->setText(QString("%1 of %2 tests selected")
                                           .arg(Model->RunnableTestCount())
                                           .arg(Model->TestCount()));
        if (Controller->Running()) {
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
        Commands.SaveResultsAction->setEnabled(idle && Controller->Result());
        Commands.RunFailedAction->setEnabled(idle && haveTests && Model->FailedTestCount() > 0);
        Commands.CopyMessageToClipboardAction->setEnabled(idle && Failures->Selected());
        UpdateSelection();
    }

    // The option actions from Options (each toggle writes back into Options).
    void SetOptionActions() {
        const TRunnerOptions options = Options;
        for (const TCommand& command : CommandTable()) {
            if (command.Option) {
                const QSignalBlocker quiet(Commands.*command.Action);
                (Commands.*command.Action)->setChecked(options.*command.Option);
            }
        }
        Options = options;
        Failures->Pane()->setVisible(options.ErrorBoxVisible);
    }

    void ShowSelectedFailure() {
        UpdateActions();
        Failures->ShowSelected();
        const TFailureRecord* record = Failures->Selected();
        if (record && record->Node >= 0) {
            const QModelIndex node = Model->IndexOf(record->Node);
            Layout.Tree->scrollTo(node);
            Layout.Tree->setCurrentIndex(node);
        }
    }

    // A run ---------------------------------------------------------------------------

    // Runs `plan`, or without one what the tree would run next.
    void Run(std::optional<std::vector<int>> plan) {
        KeepOtherStatuses = plan.has_value();
        TestFramework::ITestListener* const listeners[] = {Listener.get()};
        Controller->Run(listeners, Display, Options.BreakOnFailures, std::move(plan));
    }

    void RunStarting() {
        Listener->Start(Controller->Plan(), KeepOtherStatuses);
        Failures->Clear();
        Layout.Progress->Reset(static_cast<int>(Controller->Plan().size()));
        CloseAfterRun = false;
        Model->SetReadOnly(true);
        UpdateActions();
        SetStatus("Running...");
    }

    // Brings counters, progress, tree and failure list up to date with the run.
    void Refresh() {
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
        if (Options.ShowTestedNode && Listener->Current() >= 0) {
            Layout.Tree->scrollTo(Model->IndexOf(Listener->Current()));
        }
    }

    // "DUnit — 2 failures, 1 error", "DUnit — all passed": the outcome at a glance, also
    // in the task bar.
    static std::string OutcomeTitle(const TTestResult& result) {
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

    void RunEnded() {
        Model->SetReadOnly(false);
        // The tree listener has finished at the run-ended event, unless an exception ended
        // the run before it.
        if (Listener->InRun()) {
            Listener->Finish();
        }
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
        if (list->topLevelItemCount() > 0 && !list->currentItem()) {
            list->setCurrentItem(list->topLevelItem(0));
        }
    }
};

} // namespace GUITestRunner
