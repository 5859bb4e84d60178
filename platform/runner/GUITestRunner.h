#pragma once

// The graphical test runner: the runner entry and the runner window TGUITestRunner.
//
// Commands (QAction object names) and their keys:
//   RunAction F9                      StopAction Ctrl+F2             ExitAction Ctrl+Q
//   SelectAllAction Ctrl+Alt+A        DeselectAllAction Ctrl+Alt+D   SelectFailedAction Ctrl+Alt+F
//   SelectCurrentAction Ctrl+Alt+S    DeselectCurrentAction Ctrl+Alt+U
//   HideTestNodesAction Ctrl+-        ExpandAllNodesAction Ctrl++
//   CopyMessageToClipboardAction Ctrl+Shift+C   ErrorBoxVisibleAction Ctrl+E
//   SaveConfigurationAction Ctrl+S    RestoreSavedAction Ctrl+R
//   options (checkable, in the Options menu): AutoSaveAction, UseRegistryAction,
//   HideTestNodesOnOpenAction, ShowTestedNodeAction, BreakOnFailuresAction.

#include "platform/runner/RunnerSettings.h"
#include "platform/runner/TestTreeModel.h"
#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/Forms.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <string_view>

class QAction;
class QLabel;
class QMainWindow;
class QPlainTextEdit;
class QSplitter;
class QTreeView;
class QTreeWidget;

namespace GUITestRunner {

// The progress bar is painted in these two solid colours, with no gradient or
// antialiasing, so that its filled length can be read off a screenshot by exact colour:
// PassColour while every test so far passed, FailColour from the first failure or error.
inline constexpr QRgb PassColour = 0x2E9E44;
inline constexpr QRgb FailColour = 0xD0312D;

// A flat progress bar: the filled part in PassColour or FailColour, the rest empty.
class TRunProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TRunProgressBar(QWidget* parent = nullptr);
    void Reset(int maximum);
    void SetValue(int value);
    void SetFailed(bool failed);
    int Maximum() const { return maximum_; }
    int Value() const { return value_; }
    bool Failed() const { return failed_; }
    // The colour the filled part is painted in now.
    QRgb BarColour() const { return failed_ ? FailColour : PassColour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int maximum_ = 0;
    int value_ = 0;
    bool failed_ = false;
};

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

    // The Run command: runs the checked tests in suite order, inside this call.
    void RunSelected();
    // The Stop command: the run ends before its next test.
    void StopRun();
    bool Running() const;
    // The result of the last run (null before the first).
    const TestFramework::TTestResult* LastResult() const;

    // Settings as the window shows them now, and applying saved ones.
    TRunnerSettings CurrentSettings() const;
    void ApplySettings(const TRunnerSettings& settings);
    const TRunnerOptions& Options() const;
    // Save and restore from the settings file (or native store). Save returns false and
    // says why in the window when the settings cannot be written.
    bool SaveConfiguration();
    void RestoreSaved();

    // The parts of the window, for the platform's tests and tools.
    QMainWindow* Window() const;
    QAction* Action(std::string_view objectName) const;
    TTestTreeModel& Model() const;
    QTreeView* TestTree() const;
    QTreeWidget* FailureList() const;
    QPlainTextEdit* MessagePane() const;
    TRunProgressBar* ProgressBar() const;
    // Counter labels: "TestsCounter", "RunCounter", "FailuresCounter", "ErrorsCounter",
    // "ElapsedTime".
    QLabel* Counter(std::string_view objectName) const;
    // The last message the window gave in its status bar.
    QString StatusMessage() const;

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

// Whether a debugger (any tracer) is attached to this process now.
bool DebuggerAttached();
// Whether a process status text (as /proc/<pid>/status gives it) names a tracer: its
// "TracerPid:" line holds a number other than 0. Anything unreadable means none.
bool TracerAttached(std::string_view procStatus);

inline constexpr sys::TModule Module{"GUITestRunner"};

} // namespace GUITestRunner
