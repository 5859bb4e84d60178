#pragma once

// The user's form files in the runner window: File › Open forms… and Open a folder of
// forms… add them to the tree under Forms (one test per file, as the console's --forms
// makes them), the list is kept beside the settings and opened again at the next start, and
// a form file that changes on disk runs its test again at once (at every density while the
// density view is on). A file saved in several writes (a temporary file renamed over it)
// runs once.

#include "platform/forms/FormsSuite.h"
#include "platform/runner/window/GUITestRunner.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace GUITestRunner {

class TWindowForms : public QObject {
public:
    // `settings` gives everything but the paths; `listFile` keeps them, one a line.
    TWindowForms(TGUITestRunner& window, forms::TFormsSettings settings, std::string listFile);
    ~TWindowForms() override;

    // Adds files and folders, keeps the list and builds the tree again with them.
    void Open(const std::vector<std::string>& paths);
    const std::vector<std::string>& Paths() const { return paths_; }

    // How many times changed files ran their tests again, and whether a change waits to.
    int ReRuns() const { return reRuns_; }
    bool ChangePending() const { return settle_.isActive() || !changed_.empty(); }

    // A change is taken once the file has been quiet for this long: an editor's writes of
    // one save come closer together than that.
    static constexpr int SettleMs = 150;

private:
    void AddMenu();
    void Load();
    void Save();
    void Rebuild();
    void Watch();
    void Changed(const QString& path);
    void ReRun();
    // What says a file changed: its time and size, or that it is gone.
    static std::string Stamp(const std::string& file);

    TGUITestRunner& window_;
    forms::TFormsSettings settings_;
    std::string listFile_;
    std::vector<std::string> paths_;
    TestFramework::ITestPtr programTests_; // the root as the window was given it
    // Made with the first form file watched: most windows open none, and a watcher costs
    // each of them memory at start.
    std::unique_ptr<QFileSystemWatcher> watcher_;
    QTimer settle_;
    std::map<std::string, const TestFramework::ITest*> tests_; // each form file's test
    std::map<std::string, std::string> seen_;                  // and its stamp
    std::set<std::string> changed_; // form files changed since the last re-run
    bool relist_ = false;           // a folder of forms gained or lost one
    int reRuns_ = 0;
};

// The list file beside the settings file in use.
std::string FormsListPath();

// The form files open in `window` (none without a TWindowForms): what a run at several
// densities hands the console program, whose children make the same tests of them.
std::vector<std::string> FormFilesOf(const TGUITestRunner& window);

} // namespace GUITestRunner
