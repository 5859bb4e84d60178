// TestProgramConsole at one density, interrupted as a user or a CI job interrupts it: with no
// XDG_RUNTIME_DIR it makes a private runtime folder for Qt in TMPDIR, and SIGINT, SIGTERM or
// SIGHUP while the tests run removes it and ends the program by that signal, with or without
// reports; a signal it was started with ignored (nohup) stays ignored.
//
// The run is long and cannot end by itself before the signal: thousands of rounds, whose
// output fills the pipe once the test stops reading it. The signal is sent once a test has
// passed, read on that pipe.

#include "ConsoleRun.h"
#include "densities/Spawned.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// ConsoleEnvironment's variables (no XDG_RUNTIME_DIR among them), with TMPDIR the test's.
std::vector<std::string> Variables(const QString& tmpdir) {
    QProcessEnvironment environment = ConsoleEnvironment();
    environment.insert("TMPDIR", tmpdir);
    std::vector<std::string> variables;
    for (const QString& entry : environment.toStringList()) {
        variables.push_back(entry.toStdString());
    }
    return variables;
}

// What the program is started with: a run that goes on while nobody reads its output, and
// the reports when asked for.
std::vector<std::string> Arguments(bool reports, const QTemporaryDir& folder) {
    std::vector<std::string> arguments{"--density=96", "--filter=*ScaleLabel", "--repeat=10000"};
    if (reports) {
        arguments.push_back("--xml=" + folder.filePath("r.xml").toStdString());
        arguments.push_back("--json=" + folder.filePath("r.json").toStdString());
        arguments.push_back("--html=" + folder.filePath("r.html").toStdString());
    }
    return arguments;
}

// The ending signals at their default action while the program is started, whatever this
// test was started with (a shell's `cmd &` ignores SIGINT, nohup SIGHUP): the program inherits
// them so, less those TSpawned is told to ignore.
class TDefaultEndingSignals {
public:
    TDefaultEndingSignals() {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], &byDefault, &old_[i]);
        }
    }
    ~TDefaultEndingSignals() {
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], &old_[i], nullptr);
        }
    }
    TDefaultEndingSignals(const TDefaultEndingSignals&) = delete;
    TDefaultEndingSignals& operator=(const TDefaultEndingSignals&) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[std::size(Signals)]{};
};

// The program started, and read until a test has passed: Qt has started, in the runtime
// folder the program made.
std::unique_ptr<TSpawned> Started(bool reports, const QTemporaryDir& tmpdir,
                                  const QTemporaryDir& folder, const std::vector<int>& ignored) {
    std::unique_ptr<TSpawned> run;
    {
        const TDefaultEndingSignals byDefault;
        run = std::make_unique<TSpawned>(CONSOLE_PROGRAM, Arguments(reports, folder),
                                         Variables(tmpdir.path()), ignored);
    }
    EXPECT_TRUE(run->ReadUntil("PASS  TTestUnitAppl.TestScaleLabel")) << run->output;
    EXPECT_FALSE(Entries(tmpdir.path()).isEmpty()) << "the runtime folder is made";
    return run;
}

} // namespace

TEST(InterruptedRun, EndsByItsSignalWithTmpdirEmpty) {
    for (const bool reports : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(::strsignal(signal)) + (reports ? ", with reports" : ""));
            QTemporaryDir tmpdir;
            QTemporaryDir folder;
            ASSERT_TRUE(tmpdir.isValid() && folder.isValid());
            const std::unique_ptr<TSpawned> run = Started(reports, tmpdir, folder, {});
            run->Signal(signal);
            const int status = run->Wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(Entries(tmpdir.path()).join(' ').toStdString(), "");
            // Ended in the middle of its rounds: no report, and no temporary of one.
            EXPECT_EQ(Entries(folder.path()).join(' ').toStdString(), "");
        }
    }
}

// Started with SIGINT and SIGHUP ignored, as nohup or a script's `cmd &` starts it: those
// two end nothing (were they not ignored, the first of them would end it), SIGTERM does.
TEST(InterruptedRun, ASignalIgnoredFromTheStartStaysIgnored) {
    QTemporaryDir tmpdir;
    QTemporaryDir folder;
    ASSERT_TRUE(tmpdir.isValid() && folder.isValid());
    const std::unique_ptr<TSpawned> run = Started(false, tmpdir, folder, {SIGINT, SIGHUP});
    run->Signal(SIGINT);
    run->Signal(SIGHUP);
    run->Signal(SIGTERM);
    const int status = run->Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Entries(tmpdir.path()).join(' ').toStdString(), "");
}
