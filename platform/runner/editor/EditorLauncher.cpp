// The editor started with posix_spawn, its stderr in an unlinked temporary file, and its
// exit collected by polling: a program that ends later is still reaped, never killed.

#include "platform/runner/editor/EditorLauncher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; Start passes it on so that the editor inherits the
// runner's environment.
extern char** environ;

namespace GUITestRunner {

namespace {

// The last non-empty line of what the program wrote to stderr (its last 4 KiB).
QString LastLine(int fd) {
    const off_t size = lseek(fd, 0, SEEK_END);
    // Covers a failed seek (-1) as well as an empty file.
    if (size <= 0) {
        return {};
    }
    // For 10,000 bytes reading starts at 5,904, which may fall inside a line.
    const off_t from = size > 4096 ? size - 4096 : 0;
    std::string text(static_cast<std::size_t>(size - from), '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), from);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const QStringList lines = QString::fromLocal8Bit(text).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.back().trimmed();
}

// Stderr is -1 when no temporary file could be made, or once the watch time is over and the file
// was closed.
struct TChild {
    pid_t Pid = 0;
    int Stderr = -1;
    QString Name;
    QElapsedTimer Age;
};

} // namespace

struct TEditorLauncher::TImpl {
    std::function<void(const QString&)> Report;
    std::chrono::milliseconds Watch;
    std::vector<TChild> Children;
    QTimer Poll;

    void Check() {
        for (auto child = Children.begin(); child != Children.end();) {
            int status = 0;
            // Asks for this pid alone, so the exit status of other children of the process is not
            // taken from whoever waits for them. 0 means still running; a negative result means
            // there is nothing left to collect, and the entry is dropped without a report.
            const pid_t ended = waitpid(child->Pid, &status, WNOHANG);
            const bool young = child->Age.elapsed() <= Watch.count();
            if (ended == child->Pid || ended < 0) {
                if (ended == child->Pid && young) {
                    ReportEnd(*child, status);
                }
                if (child->Stderr >= 0) {
                    close(child->Stderr);
                }
                child = Children.erase(child);
                continue;
            }
            if (!young && child->Stderr >= 0) {
                close(child->Stderr); // it writes on into the unlinked file; we stop reading
                child->Stderr = -1;
            }
            ++child;
        }
        // Young ones are looked at often; the others only to be reaped when they end.
        const bool anyYoung =
            std::any_of(Children.begin(), Children.end(),
                        [this](const TChild& c) { return c.Age.elapsed() <= Watch.count(); });
        // An idle launcher has no timer running; Start sets it going again.
        if (Children.empty()) {
            Poll.stop();
        } else {
            Poll.setInterval(anyYoung ? 50 : 2000);
        }
    }

    void ReportEnd(const TChild& child, int status) {
        QString how;
        if (WIFEXITED(status)) {
            if (WEXITSTATUS(status) == 0) {
                return; // handed the file on, as gvim and code do
            }
            how = QString("exit code %1").arg(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            how = QString("signal %1").arg(WTERMSIG(status));
        } else {
            return;
        }
        const QString reason = child.Stderr >= 0 ? LastLine(child.Stderr) : QString();
        // Exit code 1 with a last line "cannot open display" ends in "stopped at once (exit code
        // 1): cannot open display". All texts go into one arg call, so a %1 inside the editor's
        // own output is not filled in.
        Report(
            reason.isEmpty()
                ? QString("The editor %1 stopped at once (%2).").arg(child.Name, how)
                : QString("The editor %1 stopped at once (%2): %3").arg(child.Name, how, reason));
    }
};

TEditorLauncher::TEditorLauncher(std::function<void(const QString&)> report,
                                 std::chrono::milliseconds watch)
    : impl_(std::make_unique<TImpl>()) {
    impl_->Report = std::move(report);
    impl_->Watch = watch;
    // The bare pointer cannot outlive its target: the timer is a member of TImpl, so the
    // connection ends with it.
    QObject::connect(&impl_->Poll, &QTimer::timeout, [impl = impl_.get()] { impl->Check(); });
}

// Collects those that have already ended, without waiting for the others.
TEditorLauncher::~TEditorLauncher() {
    for (const TChild& child : impl_->Children) {
        waitpid(child.Pid, nullptr, WNOHANG); // the rest are left to run, and to init
        if (child.Stderr >= 0) {
            close(child.Stderr);
        }
    }
}

QString TEditorLauncher::Start(const QString& program, const QStringList& arguments) {
    const QString name = QFileInfo(program).fileName();
    std::vector<std::string> texts{program.toLocal8Bit().toStdString()};
    for (const QString& argument : arguments) {
        texts.push_back(argument.toLocal8Bit().toStdString());
    }
    std::vector<char*> argv;
    // Pointers are taken only once texts is complete, as growing it could move the strings.
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    std::string errPath = QDir::temp().filePath("dunit-editor-XXXXXX").toLocal8Bit().toStdString();
    // mkstemp writes the final name over the X's in place. If it fails, the editor still starts,
    // with the runner's stderr, and a report gives no reason.
    const int err = mkstemp(errPath.data());
    if (err >= 0) {
        unlink(errPath.c_str());
        // Keeps this descriptor out of the editor and later ones; the copy made at 2 does not
        // inherit the flag and survives the exec.
        fcntl(err, F_SETFD, FD_CLOEXEC);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An editor that reads stdin gets end of file instead of the terminal's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err, 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: Ctrl+C in the runner's terminal is not for the editor.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // 0 makes the child's own pid the group's number.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // Searches PATH when the name has no slash. The error number is the return value, not errno.
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        if (err >= 0) {
            close(err);
        }
        return QString("The editor %1 could not be started: %2.")
            .arg(program, QString::fromLocal8Bit(std::strerror(failed)));
    }
    // From here the entry owns err; Check or the destructor closes it.
    TChild child{pid, err, name, {}};
    child.Age.start();
    impl_->Children.push_back(std::move(child));
    // Also brings a timer slowed to 2,000 ms back to 50 for the newcomer.
    impl_->Poll.start(50);
    return {};
}

} // namespace GUITestRunner
