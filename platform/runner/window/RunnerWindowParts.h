#pragma once

// The runner window's private parts: the widgets, the run and the settings it joins. Shared
// by the window's source files; what keeps the parts in step (the commands' states, the
// status line, a run's start and end) is in RunnerWindowParts.cpp, compiled once.

#include "platform/runner/editor/EditorLauncher.h"
#include "platform/runner/run/DensityRun.h"
#include "platform/runner/run/RunController.h"
#include "platform/runner/run/TreeListener.h"
#include "platform/runner/run/WindowPictures.h"
#include "platform/runner/settings/SettingsStores.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/window/DensityView.h"
#include "platform/runner/window/FrameFit.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/runner/window/PicturesPart.h"
#include "platform/runner/window/RunnerCommands.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/runner/window/SettingsAdapter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMainWindow;
class QTimer;

namespace GUITestRunner {

inline QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// The density the screen reports, 96 when there is none.
int ScreenDensity();

// "1 failure", "2 failures".
QString Counted(int count, const char* one, const char* many);

// The application's title, "DUnit" when it has none: the start of the window's caption.
std::string ApplicationTitle();

using TestFramework::ITestPtr;
using TestFramework::TTestResult;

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
    // The forms the tests close, pictured during a run, and the pane that shows them.
    std::unique_ptr<TWindowPictures> Pictures;
    std::unique_ptr<TPicturesPart> PicturesView;
    // Starts the editor and reports one that stops at once.
    std::unique_ptr<TEditorLauncher> Editor;
    // Keeps the window's frame, title bar included, on the screen after each placement.
    std::unique_ptr<TFrameKeeper> Frame;
    // What the tree shows: the last run, with the results of the tests a re-run left alone
    // (null before the first run); after a plain run, that run's own result.
    std::shared_ptr<const TTestResult> Shown;
    // The tree was built again since Shown's run and shows none of it: a re-run keeps
    // nothing of it.
    bool ShownStale = false;
    // Where the focus was when the run started: it goes back there when the run ends.
    QPointer<QWidget> FocusBeforeRun;
    TRunDisplay Display;
    // The context of every connection whose slot reaches into this object: deleting it
    // cuts them all at once.
    std::unique_ptr<QObject> Slots = std::make_unique<QObject>();

    TRunnerOptions Options;
    TRunnerSettings Loaded;                   // the selection in it applies to the tree built later
    std::optional<std::string> EditorCommand; // none: the default
    // Where the last save went: the next save dialog starts there (none: the home folder).
    std::optional<std::string> SaveFolder;
    // The failure list's and message pane's sizes when the pane was last shown.
    std::vector<int> ShownPaneSizes;
    // The settings file and the native store, as this window last read or wrote them.
    std::unique_ptr<TSettingsStores> Stores;
    bool CloseAfterRun = false;
    // A run command's action posted it; it has not started yet.
    bool CommandPending = false;
    // The run in progress re-runs some tests: the others keep their statuses and times.
    bool KeepOtherStatuses = false;
    // The run in progress re-runs some tests of the one shown (a form file saved): the
    // others keep their failures and their part of the counters too, which start here.
    bool KeepOtherResults = false;
    int KeptRuns = 0;
    int KeptFailures = 0;
    int KeptErrors = 0;
    // The status line says why Run is disabled or what the filter does: it goes when
    // that changes.
    bool StatusExplainsSelection = false;

    // A run at several densities (RunnerDensities.cpp): the console program in the
    // background, the window's view of it, and the timer that repaints it meanwhile.
    std::unique_ptr<TDensityView> DensityView;
    std::unique_ptr<TConsoleDensitiesRun> DensityRun;
    QTimer* DensityTimer = nullptr;
    std::vector<int> Densities = DefaultDensities();
    QString ConsoleProgram; // empty: the one beside this program
    // The tree and the failure list show the last run at several densities: the tree's
    // density columns are the one record of it.
    bool DensitiesShown() const { return Model->DensityCount() > 0; }
    // The tree's and the Pictures pane's widths before density columns widened the tree.
    QList<int> SplitBeforeDensities;

    TSettingsParts Parts() const { return {Form, Layout, *Failures, *Model, *PicturesView}; }
    // A run of either kind is going.
    bool Busy() const { return Controller->Running() || (DensityRun && DensityRun->Running()); }

    // The widgets, the commands and the run, joined.
    void Build();
    void ConnectViews();

    void SetStatus(const QString& text);
    // The folder a save dialog starts in: the last save's while it is still a folder, else
    // the home folder (never the working directory, which for a program started from a
    // menu is anything, "/" even).
    QString SaveDialogFolder() const;
    // The path the user picks in Qt's own save dialog sized for the density, or none.
    std::optional<QString> AskSavePath(const QString& title, const QString& name,
                                       const QString& filter);
    // Writes what `contents` makes to `path` through the one writer and says in the status
    // line "<saved> to <path>" or "<notSaved>: <reason>".
    bool WriteAndSay(const QString& path, const std::function<std::string()>& contents,
                     const QString& saved, const QString& notSaved);
    // Why Run is disabled, or what a filter does to it, while that is the news.
    QString SelectionNote() const;
    // The selection count, and the status line when the selection is what it explains.
    void UpdateSelection();
    // Each command enabled when it can act now.
    void UpdateActions();
    // The option actions from Options (each toggle writes back into Options).
    void SetOptionActions();
    void ShowSelectedFailure();
    // The Pictures pane: built beside the rest, and showing the current test's forms.
    void BuildPictures();
    void ShowPictures();

    // A run: `plan`, or without one what the tree would run next.
    void Run(std::optional<std::vector<int>> plan);
    // A run of `plan` whose result replaces only its tests' in what the tree shows.
    void ReRun(std::vector<int> plan);
    void RunStarting();
    // For ReRun: the failure list and the counters keep what the tests outside the plan
    // had in the result shown.
    void KeepResultsOutsidePlan();
    // Brings counters, progress, tree and failure list up to date with the run.
    void Refresh();
    void RunEnded();
    // A run at several densities: its parts made, brought up to date, ended; and back to
    // the one-density view.
    void BuildDensityRun();
    // Starts a run of `plan` (leaf nodes) at every density of Densities.
    void RunAtDensities(const std::vector<int>& plan);
    void DensityRefresh();
    void DensityEnded();
    void LeaveDensities();
};

} // namespace GUITestRunner
