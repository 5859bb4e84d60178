/*
 * Adds form files to a runner window's test tree and runs their tests again when the files change
 * on disk. Opened paths are kept in a list file, and a rebuild turns them into a Forms suite
 * beside the program's own tests, maps each file to its test and watches the files and their
 * folders. Watcher signals only collect changes and restart a timer; when it fires, the collected
 * files are looked up in the map and run through the window. That lookup must follow any rebuild,
 * which replaces the tests the map points to.
 */
#include "platform/runner/window/WindowForms.h"

#include "platform/forms/FormFile.h"
#include "platform/runner/settings/SettingsStores.h"
#include "platform/runner/window/RunnerWindowParts.h"
#include "platform/system/OutputFile.h"
#include "platform/system/SmallFile.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace GUITestRunner {

namespace fs = std::filesystem;

namespace {

// Entries are plain pointers, put in by the TWindowForms constructor and taken out by its
// destructor, so an entry lasts as long as its object.
std::map<const TGUITestRunner*, const TWindowForms*>& OpenForms() {
    static std::map<const TGUITestRunner*, const TWindowForms*> open;
    return open;
}

} // namespace

std::vector<std::string> FormFilesOf(const TGUITestRunner& window) {
    const auto found = OpenForms().find(&window);
    return found == OpenForms().end() ? std::vector<std::string>{} : found->second->Paths();
}

std::string FormsListPath() {
    return (fs::path(SettingsFilePath()).parent_path() / "forms.list").string();
}

// Tests are matched by address, so the pointers must be to tests of the tree now shown; others are
// passed over. The plan follows the tree's node order, whatever order the set has.
void TGUITestRunner::RunTests(const std::set<const TestFramework::ITest*>& tests) {
    if (Running() || tests.empty()) {
        return;
    }
    TTestTreeModel& model = *impl_->Model;
    std::vector<int> plan;
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.IsLeaf(node) && tests.contains(&model.Test(node))) {
            plan.push_back(node);
        }
    }
    if (plan.empty()) {
        return;
    }
    if (impl_->DensitiesShown()) {
        impl_->RunAtDensities(plan);
    } else {
        impl_->ReRun(std::move(plan));
    }
}

// The window's suite is taken here, before the first Rebuild replaces it, since later rebuilds
// start from it again. As a child of the window's view, the object is deleted with that view at
// the latest.
TWindowForms::TWindowForms(TGUITestRunner& window, forms::TFormsSettings settings,
                           std::string listFile)
    : QObject(window.View())
    , window_(window)
    , settings_(std::move(settings))
    , listFile_(std::move(listFile))
    , programTests_(window.Suite()) {
    OpenForms()[&window_] = this;
    // Each start of a single-shot timer begins the wait anew: changes at 0, 100 and 200 ms give
    // one ReRun, at about 350 ms.
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, ui::Guarded([this] { ReRun(); }));
    AddMenu();
    Load();
    // With no saved paths the window keeps the suite it was given, and no watcher is made.
    if (!paths_.empty()) {
        Rebuild();
    }
}

TWindowForms::~TWindowForms() {
    OpenForms().erase(&window_);
}

// The File menu is found by its exact text, ampersand included; without it, or when the view is no
// QMainWindow, no commands are added.
void TWindowForms::AddMenu() {
    auto* main = qobject_cast<QMainWindow*>(window_.View());
    if (!main) {
        return;
    }
    QMenu* file = nullptr;
    for (QAction* action : main->menuBar()->actions()) {
        if (action->menu() && action->text() == QLatin1String("&File")) {
            file = action->menu();
        }
    }
    if (!file) {
        return;
    }
    // Before Quit, the File menu's last command.
    QAction* before = file->actions().isEmpty() ? nullptr : file->actions().constLast();
    auto* openFiles = new QAction(QStringLiteral("Open &forms..."), file);
    auto* openFolder = new QAction(QStringLiteral("Open a fol&der of forms..."), file);
    // Both commands go in before the same action, so they stay in this order; with a null
    // `before`, Qt appends them.
    file->insertAction(before, openFiles);
    file->insertAction(before, openFolder);
    connect(openFiles, &QAction::triggered, this, ui::Guarded([this] {
                const QStringList chosen = QFileDialog::getOpenFileNames(
                    window_.View(), QStringLiteral("Open forms"), QString(),
                    QStringLiteral("Forms (*.ui *.layout);;All files (*)"));
                // A cancelled dialog gives an empty list, for which Open does nothing.
                std::vector<std::string> paths;
                for (const QString& path : chosen) {
                    paths.push_back(path.toStdString());
                }
                Open(paths);
            }));
    connect(openFolder, &QAction::triggered, this, ui::Guarded([this] {
                const QString folder = QFileDialog::getExistingDirectory(
                    window_.View(), QStringLiteral("Open a folder of forms"));
                if (!folder.isEmpty()) {
                    Open({folder.toStdString()});
                }
            }));
}

void TWindowForms::Load() {
    const sys::TSmallFile list = sys::ReadSmallFile(listFile_, 1 << 20);
    if (list.State != sys::TSmallFile::TState::Read) {
        return;
    }
    std::size_t start = 0;
    while (start < list.Bytes.size()) {
        std::size_t stop = list.Bytes.find('\n', start);
        if (stop == std::string::npos) {
            stop = list.Bytes.size();
        }
        // Empty lines are skipped, and a last line without a newline still counts: "a\n\nb" gives
        // a and b.
        if (stop > start) {
            paths_.push_back(list.Bytes.substr(start, stop - start));
        }
        start = stop + 1;
    }
}

void TWindowForms::Save() {
    std::string text;
    for (const std::string& path : paths_) {
        text += path + '\n';
    }
    // A failed write is reported here and goes no further, so Open still shows the new forms in
    // this session.
    try {
        sys::TOutputFile file(listFile_);
        file.Commit(text);
    } catch (const sys::Exception&) {
        ui::HandleEventException(std::current_exception());
    }
}

void TWindowForms::Open(const std::vector<std::string>& paths) {
    bool added = false;
    for (const std::string& given : paths) {
        // Absolute, so that the list means the same files from wherever the window starts.
        const std::string path = fs::absolute(given).lexically_normal().string();
        // Looking in paths_ itself also catches a path given twice in one call; "/a/./f.ui" and
        // "/a/f.ui" are the same by now.
        if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) {
            paths_.push_back(path);
            added = true;
        }
    }
    if (!added) {
        return;
    }
    Save();
    Rebuild();
}

void TWindowForms::Rebuild() {
    // The program's own tests, then Forms in place of the one shown before.
    auto root = std::make_shared<TestFramework::TTestSuite>(programTests_ ? programTests_->Name()
                                                                          : std::string("Tests"));
    if (programTests_) {
        for (const TestFramework::ITestPtr& test : programTests_->Tests()) {
            if (test->Name() != forms::FormsSuiteName) {
                root->AddTest(test);
            }
        }
    }
    // A copy, since FormsSuite is handed the settings to keep and settings_ is needed for the next
    // rebuild.
    forms::TFormsSettings settings = settings_;
    settings.Paths = paths_;
    TestFramework::ITestPtr suite = forms::FormsSuite(std::move(settings));
    tests_.clear();
    const std::vector<forms::TFormFileEntry> entries = forms::ListFormFiles(paths_);
    // Files and tests are paired by position, which relies on FormsSuite making its tests in the
    // order ListFormFiles gives. The pointers are not owned; they stay good after the move below,
    // as moving a shared pointer leaves its object in place.
    for (std::size_t i = 0; i < entries.size() && i < suite->Tests().size(); ++i) {
        tests_[fs::path(entries[i].Path).lexically_normal().string()] = suite->Tests()[i].get();
    }
    root->AddTest(std::move(suite));
    window_.SetSuite(root);
    Watch();
}

// Can be called repeatedly: the watcher and its connections are made once, while the watched paths
// are dropped and added afresh from tests_ and paths_.
void TWindowForms::Watch() {
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this,
                ui::Guarded([this](const QString& path) { Changed(path); }));
        connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this,
                ui::Guarded([this](const QString& path) { Changed(path); }));
    }
    // Qt prints a warning when removePaths is given an empty list.
    if (!watcher_->files().isEmpty()) {
        watcher_->removePaths(watcher_->files());
    }
    if (!watcher_->directories().isEmpty()) {
        watcher_->removePaths(watcher_->directories());
    }
    QStringList watched;
    std::set<std::string> folders;
    for (const auto& [file, test] : tests_) {
        watched << QString::fromStdString(file);
        folders.insert(fs::path(file).parent_path().string());
        // The present state becomes the one later changes are compared with.
        seen_[file] = Stamp(file);
    }
    for (const std::string& path : paths_) {
        std::error_code error;
        // An opened folder is watched even while it holds no forms, so that the first one to
        // arrive is noticed.
        if (fs::is_directory(path, error)) {
            folders.insert(path);
        }
    }
    for (const std::string& folder : folders) {
        watched << QString::fromStdString(folder);
    }
    // Files and folders that are not there are left out: a folder watched sees them come.
    for (const QString& path : watched) {
        if (QFileInfo::exists(path)) {
            watcher_->addPath(path);
        }
    }
}

std::string TWindowForms::Stamp(const std::string& file) {
    // The file's inode too: one renamed over it may have its time and size.
    struct stat status {};
    // No real stamp can equal this word, as each of those contains slashes.
    if (::stat(file.c_str(), &status) != 0) {
        return "gone";
    }
    // Of the mode only the file type counts, so a change of permissions alone leaves the stamp as
    // it was.
    return std::to_string(status.st_ino) + "/" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec) + "/" + std::to_string(status.st_size) + "/" +
           std::to_string(status.st_mode & S_IFMT);
}

void TWindowForms::Changed(const QString& changed) {
    const std::string path = fs::path(changed.toStdString()).lexically_normal().string();
    // A folder's change names no file: each form file in it is looked at, and a folder of
    // forms that gains or loses one is listed again.
    for (const auto& [file, test] : tests_) {
        // `path` may be the file itself or the folder it lies in.
        if (file == path || fs::path(file).parent_path().string() == path) {
            const std::string stamp = Stamp(file);
            // One write can be signalled for both file and folder; the stamp stored at the first
            // signal makes the second find nothing new.
            if (stamp != seen_[file]) {
                seen_[file] = stamp;
                changed_.insert(file);
            }
        }
    }
    std::error_code error;
    // Only folders opened as such are listed again: with three tests from the folder and four
    // forms now in it, the counts differ and relist_ is set. The error_code form gives false, not
    // an exception, for a folder that is gone.
    if (std::find(paths_.begin(), paths_.end(), path) != paths_.end() &&
        fs::is_directory(path, error) &&
        forms::ListFormFiles({path}).size() !=
            static_cast<std::size_t>(
                std::count_if(tests_.begin(), tests_.end(), [&](const auto& t) {
                    return fs::path(t.first).parent_path().string() == path;
                }))) {
        relist_ = true;
    }
    if (!changed_.empty() || relist_) {
        settle_.start(SettleMs);
    }
}

void TWindowForms::ReRun() {
    // changed_ and relist_ are left as they are, so the waiting changes are still there at the
    // next try.
    if (window_.Running()) {
        settle_.start(SettleMs); // after the run in progress
        return;
    }
    std::set<std::string> files;
    // Emptied before the work, so that changes noted from here on belong to the next re-run.
    files.swap(changed_);
    if (relist_) {
        relist_ = false;
        // Rebuild ends with Watch, so this branch needs no call of its own.
        Rebuild();
    } else {
        Watch(); // again: a file renamed over drops out of the watch
    }
    std::set<const TestFramework::ITest*> tests;
    for (const std::string& file : files) {
        // Files that the rebuild no longer lists have no test and drop out here.
        if (const auto found = tests_.find(file); found != tests_.end()) {
            tests.insert(found->second);
        }
    }
    ++reRuns_;
    // An empty set, as when only a folder's contents changed, makes this call return at once.
    window_.RunTests(tests);
}

} // namespace GUITestRunner
