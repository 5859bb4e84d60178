// The parent of a run at several densities with children that misbehave (a stand-in child
// program): a crash, a hang past the time-out, a malformed report, a child that cannot
// start, each confined to its own density; the limit on children at once; a long standard
// error; and Ctrl+C, which ends every child, leaves nothing behind and ends the parent by
// the signal. A child of the program itself is a fork: it must start as a started program
// would, and keep ignored what the parent was started with ignored. Every wait here is for
// an event (a child's file, its end), never for a stretch of time.

#include "platform/console/ChildRun.h"
#include "platform/console/ChildProcess.h"

#include "ProcessFacts.h"
#include "Spawned.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace TextTestRunner;
using namespace TestFramework;

std::vector<std::string> Environment(const std::string& behaviour, const QString& pids = {}) {
    std::vector<std::string> environment = {"FAKE_CHILD=" + behaviour};
    if (!pids.isEmpty()) {
        environment.push_back("FAKE_CHILD_PIDS=" + pids.toStdString());
    }
    return environment;
}

std::vector<TChildJob> Jobs(const std::vector<int>& densities, const std::string& behaviour,
                            const QString& pids = {}) {
    std::vector<TChildJob> jobs;
    for (const int density : densities) {
        jobs.push_back({density,
                        {"--events", "--density=" + std::to_string(density)},
                        Environment(behaviour, pids),
                        false,
                        std::nullopt});
    }
    return jobs;
}

TChildRunOutcome RunJobs(const std::vector<TChildJob>& jobs, int parallel = 4) {
    TChildRunSettings settings;
    settings.Program = FAKE_CHILD;
    settings.Jobs = parallel;
    return RunChildren(jobs, settings);
}

// The signals a child said it ignores: the SigIgn line of its /proc/self/status, a mask in
// hexadecimal with signal n at bit n - 1.
std::set<int> IgnoredOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no " << path.toStdString();
        return {};
    }
    const QByteArray line = file.readAll().trimmed();
    bool read = false;
    const qulonglong mask = line.mid(line.indexOf(':') + 1).trimmed().toULongLong(&read, 16);
    EXPECT_TRUE(read) << line.toStdString();
    std::set<int> ignored;
    for (int signal = 1; signal <= 64; ++signal) {
        if (mask >> (signal - 1) & 1) {
            ignored.insert(signal);
        }
    }
    return ignored;
}

void ExpectWhole(const TRunRecord& result, TOutcome second = TOutcome::Passed) {
    EXPECT_EQ(result.Problem, "") << result.Density;
    ASSERT_EQ(result.Tests.size(), 3u) << result.Density;
    EXPECT_EQ(result.Tests[0].Outcome, TOutcome::Passed);
    EXPECT_EQ(result.Tests[1].Outcome, second);
    EXPECT_EQ(result.Tests[2].Outcome, TOutcome::Passed);
    EXPECT_EQ(result.Tests[2].Duration, std::chrono::microseconds(1500));
}

TEST(ChildRun, EachBrokenChildIsConfinedToItsDensity) {
    const auto jobs =
        Jobs({96, 120, 144, 192, 240, 288}, "96=crash,144=malformed,192=usage,240=early,288=fail");
    const TChildRunOutcome run = RunJobs(jobs);
    ASSERT_EQ(run.Results.size(), 6u);
    EXPECT_EQ(run.Interrupted, 0);

    const TRunRecord& crashed = run.Results[0];
    EXPECT_EQ(crashed.Problem,
              "The run at 96 dpi was killed by signal SIGSEGV (Segmentation fault) before it "
              "finished.");
    ASSERT_EQ(crashed.Tests.size(), 3u);
    EXPECT_EQ(crashed.Tests[0].Outcome, TOutcome::Passed) << "it ended before the crash";
    EXPECT_EQ(crashed.Tests[1].Outcome, TOutcome::Error);
    EXPECT_EQ(crashed.Tests[1].Problems.at(0).Message,
              "This test was running when the run at 96 dpi was killed by signal SIGSEGV "
              "(Segmentation fault) before it finished.");
    EXPECT_EQ(crashed.Tests[2].Outcome, TOutcome::NotRun) << "never reached";
    EXPECT_TRUE(crashed.Tests[2].Problems.empty());
    EXPECT_EQ(crashed.Tests[2].NotRunReason,
              "Not run: the run at 96 dpi was killed by signal SIGSEGV (Segmentation fault) "
              "before it finished.");

    ExpectWhole(run.Results[1]);

    const TRunRecord& malformed = run.Results[2];
    EXPECT_EQ(malformed.Problem, "The run at 144 dpi wrote a malformed report (line 6: \"start\" "
                                 "of TestZ, not of the next planned test TestA).");
    EXPECT_EQ(malformed.Tests.size(), 3u);
    // No test was running when the report went wrong: none is to blame, none was reached.
    EXPECT_TRUE(std::all_of(malformed.Tests.begin(), malformed.Tests.end(), [](const auto& test) {
        return test.Outcome == TOutcome::NotRun &&
               test.NotRunReason.starts_with("Not run: the "
                                             "run at 144 dpi "
                                             "wrote a malformed");
    }));

    EXPECT_TRUE(run.Results[3].BadUsage);
    EXPECT_EQ(run.Results[3].Problem,
              "The run at 192 dpi could not start: The fake child cannot start here.");
    EXPECT_EQ(run.Results[4].Problem, "The run at 240 dpi exited with code 3 before it finished.");
    EXPECT_EQ(run.Results[4].Errors, "gone before the report\n");
    ExpectWhole(run.Results[5], TOutcome::Failed);
    EXPECT_EQ(run.Results[5].Tests[1].Problems.at(0).Message, "B at 288\tfailed");
}

// Only the hanging child has a time-out: the healthy one takes as long as the machine's load
// makes it take. The hanging one, never killed, would give up and pass.
TEST(ChildRun, AChildPastTheTimeOutIsKilledAndTheOthersGoOn) {
    auto jobs = Jobs({96, 120}, "96=hang");
    jobs[0].Timeout = std::chrono::milliseconds(1500);
    const TChildRunOutcome run = RunJobs(jobs, 2);
    EXPECT_EQ(run.Results[0].Problem,
              "The run at 96 dpi exceeded the time-out of 1.5 s and was killed.");
    EXPECT_EQ(run.Results[0].Tests.at(1).Problems.at(0).Message,
              "This test was running when the run at 96 dpi exceeded the time-out of 1.5 s and "
              "was killed.");
    ExpectWhole(run.Results[1]);
}

// A child that ends while a process it started still holds its streams: its results are in
// and the run does not wait for that process, which holds them until it is released after
// the run (or gives up after a minute, which a run that waited for it would see).
TEST(ChildRun, AChildThatEndedIsNotWaitedForThroughItsStreams) {
    QTemporaryDir folder;
    const std::string detachedFile = folder.filePath("detached").toStdString();
    auto jobs = Jobs({96, 120}, "96=detach");
    jobs[0].Environment.push_back("FAKE_CHILD_DETACHED=" + detachedFile);
    const TChildRunOutcome run = RunJobs(jobs, 2);
    pid_t detached = 0;
    std::ifstream(detachedFile) >> detached;
    ASSERT_GT(detached, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(detachedFile + ".ended")))
        << "the run waited until the detached process ended";
    std::ofstream(detachedFile + ".release") << "go\n";
    ::kill(detached, SIGKILL);
    ExpectWhole(run.Results[0]);
    ExpectWhole(run.Results[1]);
}

// Started with SIGCHLD ignored, the system would reap the children itself and the run
// would never see them end.
TEST(ChildRun, AnInheritedIgnoredSigchldDoesNotHideTheChildrenEnding) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGCHLD, &ignore, &old);
    const TChildRunOutcome run = RunJobs(Jobs({96}, ""), 1);
    struct sigaction after {};
    ::sigaction(SIGCHLD, &old, &after);
    ExpectWhole(run.Results[0]);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the run put the caller's disposition back";
}

TEST(ChildRun, NoMoreChildrenAtOnceThanJobs) {
    for (const int parallel : {1, 2, 3}) {
        QTemporaryDir pids;
        const TChildRunOutcome run =
            RunJobs(Jobs({96, 120, 144, 192, 240}, "96=slow,120=slow,144=slow,192=slow,240=slow",
                         pids.path()),
                    parallel);
        for (const TRunRecord& result : run.Results) {
            ExpectWhole(result);
        }
        // Each child's start and end on the monotonic clock: count how many overlap.
        std::vector<std::pair<long long, int>> edges;
        for (const QString& name : QDir(pids.path()).entryList(QDir::Files)) {
            QFile file(pids.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            ASSERT_GE(lines.size(), 3);
            edges.push_back({lines[1].toLongLong(), +1});
            edges.push_back({lines[2].toLongLong(), -1});
        }
        ASSERT_EQ(edges.size(), 10u);
        std::sort(edges.begin(), edges.end()); // an end before a start at the same moment
        int now = 0, most = 0;
        for (const auto& [time, step] : edges) {
            most = std::max(most, now += step);
        }
        EXPECT_LE(most, parallel);
    }
}

// A slot is given to the next child as soon as its child ends, not when every slot is free:
// while one child waits until all the others have ended, the other slot runs them all. Were
// a slot given only once both are free, the waiting child would give up and fail.
TEST(ChildRun, TheNextChildStartsWhenAnyChildEnds) {
    QTemporaryDir pids;
    std::vector<TChildJob> jobs = Jobs({96, 120, 144, 192, 240}, "96=wait", pids.path());
    for (TChildJob& job : jobs) {
        job.Environment.push_back("FAKE_CHILD_WAIT=4");
    }
    const TChildRunOutcome run = RunJobs(jobs, 2);
    EXPECT_EQ(run.Results[0].Errors, "");
    for (const TRunRecord& result : run.Results) {
        ExpectWhole(result);
    }
}

// A parent started with some ending signals ignored (nohup, a script's job in the
// background) hands them on ignored, and the others at their default action, even while it
// catches or ignores them itself; as the run starts, unless told what it was started with.
TEST(ChildRun, SignalsIgnoredAsTheRunStartsStayIgnoredInEveryChild) {
    QTemporaryDir dispositions;
    struct sigaction ignore {
    }, oldInt{}, oldQuit{}, oldPipe{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    std::vector<TChildJob> jobs = Jobs({96, 120}, "");
    for (TChildJob& job : jobs) {
        job.Environment.push_back("FAKE_CHILD_SIGNALS=" + dispositions.path().toStdString());
    }
    const TChildRunOutcome run = RunJobs(jobs, 2);
    // Told it was started with SIGINT alone ignored: SIGQUIT, and SIGPIPE, which a run
    // holding a private folder ignores, are the run's own doing and not handed on.
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    TChildRunSettings told;
    told.Program = FAKE_CHILD;
    told.Ignored = TIgnoredSignals{SIGINT};
    jobs.resize(1);
    jobs[0].Arguments.back() = "--density=144";
    const TChildRunOutcome toldRun = RunChildren(jobs, told);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ExpectWhole(run.Results[0]);
    ExpectWhole(toldRun.Results[0]);
    for (const auto& [density, expected] : std::vector<std::pair<QString, std::set<int>>>{
             {"96", {SIGINT, SIGQUIT}}, {"120", {SIGINT, SIGQUIT}}, {"144", {SIGINT}}}) {
        const std::set<int> ignored = IgnoredOf(dispositions.filePath(density));
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            EXPECT_EQ(ignored.count(signal), expected.count(signal))
                << "signal " << signal << " at " << density.toStdString();
        }
    }
}

TEST(ChildRun, ALongStandardErrorNeitherBlocksNorGrowsWithoutBound) {
    const TChildRunOutcome run = RunJobs(Jobs({96}, "96=chatter"));
    ExpectWhole(run.Results[0]);
    EXPECT_EQ(run.Results[0].Errors.size(), 64u * 1024u);
}

TEST(ChildRun, AProgramThatCannotBeStartedIsOneSentence) {
    TChildRunSettings settings;
    settings.Program = "/nonexistent/program";
    try {
        RunChildren(Jobs({96}, ""), settings);
        ADD_FAILURE() << "started";
    } catch (const std::exception& problem) {
        EXPECT_TRUE(std::string(problem.what()).starts_with("Cannot start /nonexistent/program"))
            << problem.what();
    }
}

// The forked child's own entry: the same facts as the fake child's, the same exit code.
int ForkedFacts(const std::vector<std::string>& arguments) {
    WriteProcessFacts(std::cout, arguments);
    return 3;
}

struct TChildEnd {
    std::string Output;
    std::string Errors;
    int Status = 0;
};

TChildEnd ReadToTheEnd(TChildProcess& child) {
    TChildEnd end;
    std::string& errors = end.Errors;
    while (child.Output() >= 0 || child.Errors() >= 0) {
        std::vector<pollfd> fds;
        for (const int fd : {child.Output(), child.Errors()}) {
            if (fd >= 0) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
        ::poll(fds.data(), fds.size(), 1000);
        if (child.Output() >= 0) {
            child.Read(child.Output(), end.Output);
        }
        if (child.Errors() >= 0) {
            child.Read(child.Errors(), errors);
        }
    }
    while (!child.TryReap()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    end.Status = child.Status();
    return end;
}

// A started program shares the descriptors the test's own runner left open without
// close-on-exec; a fork closes every descriptor but the three.
std::string WithoutDescriptors(std::string facts) {
    const std::size_t line = facts.find("descriptors");
    return line == std::string::npos ? facts : facts.erase(line, facts.find('\n', line) - line);
}

// Run once with the process started with no ending signal ignored, and once with SIGINT and
// SIGHUP ignored from its start (nohup, a script's job in the background): those stay
// ignored in both kinds of child, whatever else the run ignores or catches.
TEST(ChildProcess, AForkedChildStartsAsAStartedProgramWould) {
    struct sigaction caught {
    }, ignored{};
    caught.sa_handler = [](int) {
    };
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&caught.sa_mask);
    sigemptyset(&ignored.sa_mask);
    for (const bool nohup : {false, true}) {
        SCOPED_TRACE(nohup ? "started with SIGINT and SIGHUP ignored" : "started as usual");
        // The parent as a run leaves it while its children run: the ending signals and
        // SIGCHLD caught or ignored, some blocked, a descriptor of its own, text not yet
        // written.
        const std::vector<std::pair<int, const struct sigaction*>> changes = {
            {SIGINT, nohup ? &ignored : &caught},
            {SIGTERM, &caught},
            {SIGHUP, &ignored},
            {SIGCHLD, &caught},
            {SIGPIPE, &ignored},
            {SIGQUIT, &ignored}};
        std::vector<struct sigaction> old(changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ::sigaction(changes[i].first, changes[i].second, &old[i]);
        }
        sigset_t blocked, oldMask;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGUSR2);
        ::sigprocmask(SIG_BLOCK, &blocked, &oldMask);
        int own[2] = {-1, -1};
        ASSERT_EQ(::pipe2(own, O_CLOEXEC), 0);
        std::cout << "the parent's unwritten text";

        const TIgnoredSignals atStart = nohup ? TIgnoredSignals{SIGINT, SIGHUP} : TIgnoredSignals{};
        const std::vector<std::string> arguments = {"--events", "--density=144", "two words"};
        const std::vector<std::string> environment = {"FAKE_CHILD_FACTS=1", "NAME=a value"};
        TChildProcess started(FAKE_CHILD, arguments, environment, atStart);
        const TChildEnd fromStarted = ReadToTheEnd(started);
        TChildProcess forked("/proc/self/exe", arguments, environment, atStart, ForkedFacts);
        const TChildEnd fromForked = ReadToTheEnd(forked);

        std::cout << std::endl;
        ::close(own[0]);
        ::close(own[1]);
        ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ::sigaction(changes[i].first, &old[i], nullptr);
        }

        ASSERT_TRUE(WIFEXITED(fromForked.Status));
        EXPECT_EQ(WEXITSTATUS(fromForked.Status), 3);
        EXPECT_EQ(fromForked.Status, fromStarted.Status);
        EXPECT_EQ(WithoutDescriptors(fromForked.Output), WithoutDescriptors(fromStarted.Output));
        const std::string& facts = fromForked.Output;
        EXPECT_TRUE(facts.starts_with("arguments --events --density=144 two words\n"
                                      "environment FAKE_CHILD_FACTS=1\n"
                                      "environment NAME=a value\n"
                                      "descriptors 0 1 2\n"
                                      "input /dev/null\n"))
            << facts;
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) {
            const bool kept = nohup && (signal == SIGINT || signal == SIGHUP);
            EXPECT_NE(facts.find("signal " + std::to_string(signal) +
                                 (kept ? " ignored\n" : " default\n")),
                      std::string::npos)
                << signal << '\n'
                << facts;
        }
        EXPECT_TRUE(facts.ends_with("blocked\n")) << facts;
    }
}

// An exception out of the program's entry ends the child as it ends a started program, by
// std::terminate; it never unwinds into the parent's frames, which the fork has copies of.
TEST(ChildProcess, AnExceptionOutOfAForkedEntryEndsOnlyTheChild) {
    TChildProcess forked("/proc/self/exe", {}, {}, {}, [](const std::vector<std::string>&) -> int {
        throw std::runtime_error("out of the entry");
    });
    const TChildEnd end = ReadToTheEnd(forked);
    ASSERT_TRUE(WIFSIGNALED(end.Status)) << DescribeStatus(end.Status);
    EXPECT_EQ(WTERMSIG(end.Status), SIGABRT);
    EXPECT_EQ(end.Output, "");
}

// A forked child ends with _exit: whatever its entry left in C's stdio buffers (which the
// C++ streams write through while they stay synchronised, as here) still reaches the parent,
// and an exit handler of the parent's (here one that would write) is not run by the child,
// whose exit handlers are the parent's copies.
TEST(ChildProcess, AForkedChildFlushesItsOutputAndRunsNoneOfTheParentsExitHandlers) {
    static bool registered = false;
    if (!registered) {
        std::atexit([] { std::fputs("the parent's exit handler\n", stdout); });
        registered = true;
    }
    TChildProcess forked("/proc/self/exe", {}, {}, {}, [](const std::vector<std::string>&) {
        std::cout << "cout ";
        std::printf("printf ");
        std::clog << "clog ";
        std::fprintf(stderr, "stderr ");
        return 4;
    });
    const TChildEnd end = ReadToTheEnd(forked);
    ASSERT_TRUE(WIFEXITED(end.Status)) << DescribeStatus(end.Status);
    EXPECT_EQ(WEXITSTATUS(end.Status), 4);
    // The two streams' buffers are flushed one after the other, in either order.
    EXPECT_TRUE(end.Output == "cout printf " || end.Output == "printf cout ") << end.Output;
    EXPECT_NE(end.Errors.find("clog "), std::string::npos) << end.Errors;
    EXPECT_NE(end.Errors.find("stderr "), std::string::npos) << end.Errors;
    EXPECT_EQ(end.Output.find("exit handler"), std::string::npos) << end.Output;
}

// The probe's environment: this test's own with `variables` set.
std::vector<std::string> ProbeEnvironment(const std::map<std::string, QString>& variables) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!variables.contains(text.substr(0, text.find('=')))) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : variables) {
        environment.push_back(name + "=" + value.toStdString());
    }
    return environment;
}

// Waits until `started` children have written their files in `pids` and `hanging` of them
// hang; false when the parent ended first.
bool WaitForHanging(TSpawned& parent, const QString& pids, int started, int hanging) {
    for (;;) {
        const QStringList files = QDir(pids).entryList(QDir::Files);
        int hung = 0;
        for (const QString& name : files) {
            QFile file(QDir(pids).filePath(name));
            hung += file.open(QIODevice::ReadOnly) && file.readAll().contains("hanging") ? 1 : 0;
        }
        if (files.size() >= started && hung >= hanging) {
            return true;
        }
        if (parent.Ended()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<pid_t> ChildPids(const QString& pids) {
    std::vector<pid_t> children;
    for (const QString& name : QDir(pids).entryList(QDir::Files)) {
        children.push_back(static_cast<pid_t>(name.toInt()));
    }
    return children;
}

bool IsEmpty(const QString& folder) {
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The whole parent, as a user runs it, with Ctrl+C (or SIGTERM, or a closed terminal's
// SIGHUP) while two children hang: every child ended and reaped, no report and no private
// folder left, and the parent dead by that very signal, as a calling shell must see it.
TEST(ParentProbe, AnInterruptedRunEndsEveryChildLeavesNothingAndEndsByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        QTemporaryDir pids;
        QTemporaryDir reports;
        QTemporaryDir temporary; // where the HTML report's private pictures folder goes
        TSpawned parent(PARENT_PROBE,
                        {"--densities=96,120,144", "--jobs=3",
                         "--xml=" + reports.filePath("report.xml").toStdString(),
                         "--html=" + reports.filePath("report.html").toStdString()},
                        ProbeEnvironment({{"FAKE_CHILD", "96=hang,120=hang"},
                                          {"FAKE_CHILD_PIDS", pids.path()},
                                          {"TMPDIR", temporary.path()}}));
        ASSERT_TRUE(WaitForHanging(parent, pids.path(), 3, 2));
        parent.Signal(signal);
        const int status = parent.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << DescribeStatus(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(parent.output, "") << "no matrix for an interrupted run";
        const std::vector<pid_t> children = ChildPids(pids.path());
        EXPECT_EQ(children.size(), 3u);
        for (const pid_t child : children) {
            EXPECT_NE(::kill(child, 0), 0) << "child " << child;
        }
        EXPECT_TRUE(IsEmpty(reports.path()))
            << QDir(reports.path()).entryList(QDir::Hidden | QDir::Files).join(' ').toStdString();
        EXPECT_TRUE(IsEmpty(temporary.path())) << "the private pictures folder is gone";
    }
}

// A parent started with SIGINT and SIGQUIT ignored (nohup, a script's `cmd &`) hands them on
// ignored to every child, so that Ctrl+C in the foreground ends none of them; SIGPIPE, which
// it ignores itself while it holds its private folder, is not handed on.
TEST(ParentProbe, SignalsItWasStartedWithIgnoredStayIgnoredInEveryChild) {
    for (const bool nohup : {false, true}) {
        SCOPED_TRACE(nohup ? "started with SIGINT and SIGQUIT ignored" : "started as usual");
        QTemporaryDir dispositions;
        QTemporaryDir reports;
        QTemporaryDir temporary;
        TSpawned parent(
            PARENT_PROBE,
            {"--densities=96,120", "--html=" + reports.filePath("report.html").toStdString()},
            ProbeEnvironment(
                {{"FAKE_CHILD_SIGNALS", dispositions.path()}, {"TMPDIR", temporary.path()}}),
            nohup ? std::vector<int>{SIGINT, SIGQUIT} : std::vector<int>{});
        const int status = parent.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << DescribeStatus(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << parent.output;
        for (const char* density : {"96", "120"}) {
            const std::set<int> ignored = IgnoredOf(dispositions.filePath(density));
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
                const bool kept = nohup && (signal == SIGINT || signal == SIGQUIT);
                EXPECT_EQ(ignored.contains(signal), kept)
                    << "signal " << signal << " at " << density;
            }
        }
    }
}

// A run killed by SIGKILL cannot remove its private folder; the next run does, as it starts.
TEST(ParentProbe, APrivateFolderThatAKilledRunLeftIsRemovedByTheNextRun) {
    QTemporaryDir pids;
    QTemporaryDir reports;
    QTemporaryDir temporary;
    {
        TSpawned killed(
            PARENT_PROBE,
            {"--densities=96", "--html=" + reports.filePath("report.html").toStdString()},
            ProbeEnvironment({{"FAKE_CHILD", "96=hang"},
                              {"FAKE_CHILD_PIDS", pids.path()},
                              {"TMPDIR", temporary.path()}}));
        ASSERT_TRUE(WaitForHanging(killed, pids.path(), 1, 1));
        killed.Signal(SIGKILL);
        const int status = killed.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeStatus(status);
    }
    for (const pid_t orphan : ChildPids(pids.path())) {
        ::kill(orphan, SIGKILL);
    }
    const QStringList left =
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith("TestProgramConsole-")) << left[0].toStdString();

    TSpawned next(PARENT_PROBE, {"--densities=96,120", "--brief"},
                  ProbeEnvironment({{"TMPDIR", temporary.path()}}));
    const int status = next.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    EXPECT_TRUE(IsEmpty(temporary.path()))
        << QDir(temporary.path())
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               .join(' ')
               .toStdString();
}

TEST(ParentProbe, EventsNameABrokenRunAtTheEnd) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKE_CHILD", "96=malformed");
    QProcess parent;
    parent.setProcessEnvironment(environment);
    parent.start(PARENT_PROBE, {"--densities=96,120", "--events"});
    ASSERT_TRUE(parent.waitForFinished(-1));
    EXPECT_EQ(parent.exitCode(), 1);
    const QString out = parent.readAllStandardOutput();
    // Only sound lines are passed on: the broken one is not, its problem comes at the end.
    EXPECT_FALSE(out.contains("start\tTestZ")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("problem\t96\tThe run at 96 dpi wrote a malformed report (line 6: "
                             "\"start\" of TestZ, not of the next planned test TestA).\ndone\n"))
        << out.toStdString();
}

TEST(ParentProbe, BrokenChildrenGiveExitCode1AndTheirDensitiesInTheReport) {
    QTemporaryDir reports;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKE_CHILD", "96=crash");
    QProcess parent;
    parent.setProcessEnvironment(environment);
    parent.start(PARENT_PROBE,
                 {"--densities=96,120", "--brief", "--xml=" + reports.filePath("report.xml"),
                  "--html=" + reports.filePath("report.html")});
    ASSERT_TRUE(parent.waitForFinished(-1));
    EXPECT_EQ(parent.exitCode(), 1);
    const QString out = parent.readAllStandardOutput();
    EXPECT_TRUE(out.contains("ERROR TFake.TestB at 96 dpi")) << out.toStdString();
    EXPECT_TRUE(out.contains("120 dpi: OK: 3 tests")) << out.toStdString();
    EXPECT_TRUE(QFile::exists(reports.filePath("report.xml")));

    // The HTML report shows the broken density's problem beside the one that stood.
    QFile html(reports.filePath("report.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(
        QRegularExpression("data-problem=\"96\">.*The run at 96 dpi was killed by signal SIGSEGV")))
        << page.toStdString();
    EXPECT_FALSE(page.contains("data-problem=\"120\""));
    EXPECT_TRUE(
        page.contains("class=\"cell error\" data-test=\"TFake.TestB\" data-density=\"96\""));
    EXPECT_TRUE(
        page.contains("class=\"cell pass\" data-test=\"TFake.TestB\" data-density=\"120\""));
    // The test never reached is not run, the cause beside it, in the console's words.
    EXPECT_TRUE(page.contains("class=\"cell notrun\" data-test=\"TFake.TestC\" "
                              "data-density=\"96\" title=\"Not run: the run at 96 dpi was killed "
                              "by signal SIGSEGV"))
        << page.toStdString();
}

} // namespace
