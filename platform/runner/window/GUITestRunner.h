#pragma once

// The graphical test runner: the runner window TGUITestRunner and the runner entry. The
// window is put together from parts, each in a file of its own: its layout
// (RunnerLayout), its commands (RunnerCommands: names, keys and menus in one table), the
// run (RunController, which reports to the window's TreeListener), the failure list
// (FailureView) and its settings (SettingsAdapter).

#include "platform/runner/run/RunController.h"
#include "platform/runner/run/WindowPictures.h"
#include "platform/runner/settings/SettingsStores.h"
#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/RunProgressBar.h"
#include "platform/runner/window/RunnerCommands.h"
#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/Forms.h"

#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QTreeView;

namespace GUITestRunner {

class TPicturesPane;

// The runner window: a form whose top-level widget is a main window with the test tree,
// the counters and progress bar, the list of failures and errors, and the message pane.
// It loads its settings while it is constructed and, with auto-save on, saves them while
// it is destroyed.
class TGUITestRunner : public ui::TForm {
public:
    explicit TGUITestRunner(ui::TComponent* owner);
    ~TGUITestRunner() override;

    // Builds the tree from the test (none: an empty tree, and Run stays disabled). The
    // saved selection decides the check boxes.
    void SetSuite(TestFramework::ITestPtr test);
    const TestFramework::ITestPtr& Suite() const;

    // The commands (see RunnerCommands.cpp for their keys and menus). The actions of Run
    // and Run failed post them (PostCommand): the run happens inside the command, but not
    // inside the action's trigger.
    // Run: runs the checked tests in suite order, inside this call.
    void RunSelected();
    // Run failed tests: runs only the tests that failed or raised an error in the last
    // run, whatever is ticked; the other tests keep their statuses and times. After a run
    // at several densities, the tests that failed at any density are run again at every
    // density, as a run at all densities of its own: the tree, the counters, the title and
    // the saved results are that run's, and the other tests show not run.
    void RunFailed();
    // Runs these tests again (at every density while the density view is on); nothing while
    // a run runs. The forms a user opened run so when saved. At one density their results
    // replace their own only: the other tests keep theirs in the tree, the failure list and
    // the counters. At several densities the run is one of its own, as Run failed's is.
    void RunTests(const std::set<const TestFramework::ITest*>& tests);
    // Run at all densities: the checked tests at each density of Densities(), each density
    // in a child of the console program, in the background (this call returns at once);
    // the tree gains a status column per density until the next plain run.
    void RunAtAllDensities();
    const std::vector<int>& Densities() const;
    // False, with the reason in the status line, for a list the console program refuses.
    bool SetDensities(const QString& list);
    // Options > Densities...: asks for the list.
    void AskDensities();
    // The console program a run at several densities starts: the one beside this program
    // unless set (tests set a stand-in).
    QString ConsoleProgram() const;
    void SetConsoleProgram(const QString& program);
    // Stop: the run ends before its next test (at several densities: at once).
    void StopRun();
    void SetAllChecked(bool checked);
    // Checks exactly the tests that failed or raised in the last run (and their suites).
    void SelectFailed();
    // The current node and everything below it; checking also checks the suites above,
    // so that the node will run.
    void CheckCurrent(bool checked);
    // Shows the suites and hides the tests: a suite is expanded only when it holds suites.
    void HideTestNodes();
    void ExpandAllNodes();
    // The filter: shows only the tests whose name or path contains `text` (any case) and
    // their suites, expanded; Run then executes the ticked tests shown. Empty: all.
    void SetFilter(const QString& text);
    // Ctrl+F: the cursor goes to the filter field, its text selected.
    void FocusFilter();
    QLineEdit* FilterField() const;
    void CopyMessage();
    // File > Save results as...: the last run's result as JUnit XML (after a run at several
    // densities, one testsuite per density), written whole or not at all. False, with the reason in
    // the status line, when it cannot be written.
    bool SaveResults(const QString& path);
    void AskSaveResults();
    // File > Save report...: the last run as one self-contained HTML page with the
    // pictures of its forms (after a run at several densities, every density's), written
    // whole or not at all. False, with the reason in the status line, when it cannot be
    // written.
    bool SaveReport(const QString& path);
    void AskSaveReport();
    // Opens the selected failure's place in the editor (a double-click or Enter on it);
    // the status line says why when it cannot.
    void OpenSelectedSource();
    // The command that opens a place: the one set, or the default from the environment.
    QString EditorCommand() const;
    // Sets it; an empty text goes back to the default.
    void SetEditorCommand(const QString& command);
    // Options > Editor command...: asks for it.
    void AskEditorCommand();
    // Help > Keyboard shortcuts: every key of the command table. Help > About: the version,
    // Qt's, the density and the settings file in use.
    void ShowKeyboardShortcuts();
    void ShowAbout();
    // An option toggled: kept, and acted on (the message pane shows or hides; the
    // Auto-save choice is written at once).
    void SetOption(bool TRunnerOptions::*option, bool on);

    // `run` from the event loop, once the caller of `action` has its answer: one at a
    // time, and only while `action` is still enabled then.
    void PostCommand(QAction& action, void (*run)(TGUITestRunner& runner));
    // A run is going, or one posted is about to start.
    bool Running() const;
    // The result of the last run (null before the first).
    const TestFramework::TTestResult* LastResult() const;

    // Settings as the window shows them now, and applying saved ones.
    TRunnerSettings CurrentSettings() const;
    void ApplySettings(const TRunnerSettings& settings);
    const TRunnerOptions& Options() const;
    // Save and restore from the settings file (or native store). Save returns false and
    // says why in the status line when the settings cannot be written.
    bool SaveConfiguration();
    void RestoreSaved();

    // The parts of the window, for the platform's tests and tools.
    QMainWindow* Window() const;
    const TRunnerCommands& Commands() const;
    // The action of that object name ("RunAction"), or null.
    QAction* Action(std::string_view objectName) const;
    TTestTreeModel& Model() const;
    QTreeView* TestTree() const;
    QTreeView* FailureList() const;
    QPlainTextEdit* MessagePane() const;
    TPicturesPane* PicturesPane() const;
    // The pictures per density the pane shows: a run fills the window's density; a run at
    // several densities sets them all when it ends.
    const TPictureSets& PictureSets() const;
    void SetPictureSets(TPictureSets sets);
    TRunProgressBar* ProgressBar() const;
    // Counter labels: "TestsCounter", "RunCounter", "FailuresCounter", "ErrorsCounter",
    // "ElapsedTime".
    QLabel* Counter(std::string_view objectName) const;
    // What the status line says now.
    QString StatusMessage() const;
    // The density the window was laid out for.
    int PixelsPerInch() const;

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    // During a run a close request stops the run; the window closes once it has ended.
    bool CloseQuery() override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The runner entry: titles the application "DUnit", creates the runner window as the
// main form, hands it the test, shows it modally and frees it (also when handing over or
// showing raised).
void RunTest(TestFramework::ITestPtr test);
// RunTest with every registered test.
void RunRegisteredTests();
// Called with the runner window RunTest made, once it has its test: what a program
// adds to the window (the user's form files) attaches here.
void SetOnRunnerCreated(std::function<void(TGUITestRunner&)> hook);

inline constexpr sys::TModule Module{"GUITestRunner"};

} // namespace GUITestRunner
