#include "platform/console/TextTestRunner.h"

#include "platform/console/BrokenPipe.h"
#include "platform/console/EventReport.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextPrinter.h"
#include "platform/system/Debugger.h"
#include "platform/testing/JUnitReport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <linux/magic.h>
#include <memory>
#include <optional>
#include <span>
#include <sys/statfs.h>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

using TChainVisit = std::function<void(const ITestPtr& test, std::string_view path,
                                       std::span<const ITest* const> chain)>;

// Walks the runnable tests below `test` in declaration order, keeping the path in one
// buffer and the suites above in one stack: no allocation per test, which matters with
// 100,000 of them.
void Walk(const ITestPtr& test, std::string& path, std::vector<const ITest*>& chain,
          const TChainVisit& visit) {
    if (!test->Enabled()) {
        return;
    }
    const std::size_t length = path.size();
    if (length > 0) {
        path += '.';
    }
    path += test->Name();
    chain.push_back(test.get());
    if (IsTestCase(*test)) {
        visit(test, path, chain);
    } else {
        for (const ITestPtr& child : test->Tests()) {
            Walk(child, path, chain, visit);
        }
    }
    chain.pop_back();
    path.resize(length);
}

void WalkRunnable(const ITestPtr& root, const TChainVisit& visit) {
    if (!root || !root->Enabled()) {
        return;
    }
    // The root is named after the executable; paths start below it, so that they stay the
    // same whatever the program file is called.
    std::string path;
    std::vector<const ITest*> chain{root.get()};
    for (const ITestPtr& child : root->Tests()) {
        Walk(child, path, chain, visit);
    }
}

bool Named(const TOptions& options, std::string_view path) {
    return options.Tests.empty() ||
           std::binary_search(options.Tests.begin(), options.Tests.end(), path, std::less<>());
}

void WalkChosen(
    const ITestPtr& root, const TOptions& options,
    const std::function<void(const ITestPtr& test, std::string_view path,
                             std::span<const ITest* const> chain, bool chosen)>& visit) {
    std::size_t matching = 0;
    WalkRunnable(root, [&](const ITestPtr& test, std::string_view path,
                           std::span<const ITest* const> chain) {
        const bool chosen =
            options.Filter.Matches(path) && Named(options, path) && options.Shard.Owns(matching++);
        visit(test, path, chain, chosen);
    });
}

// The chosen tests as the event report plans them: class path and name apart.
std::vector<TEventWriter::TPlanned> EventPlan(const std::vector<TChosenTest>& tests) {
    std::vector<TEventWriter::TPlanned> plan;
    for (const TChosenTest& test : tests) {
        const std::string& name = test.Test->Name();
        const std::size_t classLength =
            test.Path.size() > name.size() ? test.Path.size() - name.size() - 1 : 0;
        plan.push_back({test.Path.substr(0, classLength), name});
    }
    return plan;
}

void WalkPlanned(const ITestPtr& test, const TRunPlan& plan, std::string& path,
                 std::vector<TChosenTest>& tests) {
    const std::size_t length = path.size();
    if (length > 0) {
        path += '.';
    }
    path += test->Name();
    if (IsTestCase(*test)) {
        tests.push_back({test, path});
    } else {
        const std::vector<ITestPtr>& children = test->Tests();
        const std::span<const std::uint32_t> order = plan.OrderOf(*test);
        for (std::size_t k = 0; k < (order.empty() ? children.size() : order.size()); ++k) {
            const ITestPtr& child = children[order.empty() ? k : order[k]];
            if (plan.Contains(*child)) {
                WalkPlanned(child, plan, path, tests);
            }
        }
    }
    path.resize(length);
}

// --fail-fast: the run ends before the next test once one did not pass.
class TStopAtFailure : public ITestListener {
public:
    void Bind(TTestResult& result) { result_ = &result; }
    void TestFinished(const TTestRecord& record) override {
        if (record.Outcome() != TTestOutcome::Passed) {
            result_->Stop();
        }
    }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return TestFinishedEvent; }

private:
    TTestResult* result_ = nullptr;
};

// --break-on-failure: a debugger attached stops where a failure or error is recorded, in
// the test's own stack when a listener records it there; without one nothing happens.
class TBreakAtFailure : public ITestListener {
public:
    void AddFailure(const TTestFailure&) override { Break(); }
    void AddError(const TTestFailure&) override { Break(); }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return 0; }

private:
    static void Break() {
        if (sys::DebuggerAttached()) {
            std::raise(SIGTRAP);
        }
    }
};

} // namespace

void ForEachRunnable(const ITestPtr& root, const TVisit& visit) {
    WalkRunnable(root, [&](const ITestPtr& test, std::string_view path,
                           std::span<const ITest* const>) { visit(test, path); });
}

void ForEachChosen(const ITestPtr& root, const TOptions& options, const TChosenVisit& visit) {
    WalkChosen(root, options,
               [&](const ITestPtr& test, std::string_view path, std::span<const ITest* const>,
                   bool chosen) { visit(test, path, chosen); });
}

void CheckTestNames(const ITestPtr& root, const TOptions& options) {
    if (options.Tests.empty()) {
        return;
    }
    std::vector<bool> found(options.Tests.size(), false);
    ForEachRunnable(root, [&](const ITestPtr&, std::string_view path) {
        const auto at =
            std::lower_bound(options.Tests.begin(), options.Tests.end(), path, std::less<>());
        if (at != options.Tests.end() && *at == path) {
            found[static_cast<std::size_t>(at - options.Tests.begin())] = true;
        }
    });
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i]) {
            // A test registered under a name that no longer exists must not pass silently.
            throw EUsageError("No test has the path \"" + options.Tests[i] +
                              "\"; --list prints the paths of the tests.");
        }
    }
}

TRunPlan PlanRun(const ITestPtr& root, const TOptions& options) {
    TRunPlan plan;
    WalkChosen(
        root, options,
        [&](const ITestPtr&, std::string_view, std::span<const ITest* const> chain, bool chosen) {
            if (chosen) {
                plan.Add(chain);
            }
        });
    return plan;
}

std::vector<TChosenTest> RunnableTests(const ITestPtr& root) {
    std::vector<TChosenTest> tests;
    ForEachRunnable(root, [&](const ITestPtr& test, std::string_view path) {
        tests.push_back({test, std::string(path)});
    });
    return tests;
}

std::vector<TChosenTest> PlannedTests(const ITestPtr& root, const TRunPlan& plan) {
    std::vector<TChosenTest> tests;
    if (!root || !plan.Contains(*root)) {
        return tests;
    }
    // Paths start below the root, as the run's records have them.
    std::string path;
    const std::vector<ITestPtr>& children = root->Tests();
    const std::span<const std::uint32_t> order = plan.OrderOf(*root);
    for (std::size_t k = 0; k < (order.empty() ? children.size() : order.size()); ++k) {
        const ITestPtr& child = children[order.empty() ? k : order[k]];
        if (plan.Contains(*child)) {
            WalkPlanned(child, plan, path, tests);
        }
    }
    return tests;
}

std::vector<TChosenTest> ChooseTests(const ITestPtr& root, const TOptions& options) {
    std::vector<TChosenTest> tests;
    ForEachChosen(root, options, [&](const ITestPtr& test, std::string_view path, bool chosen) {
        if (chosen) {
            tests.push_back({test, std::string(path)});
        }
    });
    return tests;
}

namespace {

// The kernel's own file systems, where a report's check (an open folder, a name not taken)
// succeeds and its writing fails: found before the run, with the reason.
void CheckKernelFileSystem(const std::string& path) {
    // The nearest folder on the way that exists: the writer would make the others in it.
    std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    struct statfs system {};
    while (::statfs(folder.c_str(), &system) != 0) {
        if (errno != ENOENT || folder == folder.parent_path()) {
            return; // the writer's own check says why
        }
        folder = folder.parent_path();
    }
    if (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC) {
        const bool proc = system.f_type == PROC_SUPER_MAGIC;
        throw sys::Exception("Cannot write " + path + ": it is in " +
                             (proc ? "the kernel's process file system (proc)"
                                   : "the kernel's device file system (sysfs)") +
                             ", which takes no files; choose a place you may write to.");
    }
}

// The same file, by name or, once it exists as a regular file, by what it is. A device may
// take both (/dev/null, or /dev/stdout and /dev/stderr on one terminal).
bool SameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    const std::filesystem::path one = std::filesystem::absolute(first, error).lexically_normal();
    if (one == std::filesystem::absolute(second, error).lexically_normal()) {
        return !one.string().starts_with("/dev/");
    }
    return std::filesystem::is_regular_file(first, error) &&
           std::filesystem::is_regular_file(second, error) &&
           std::filesystem::equivalent(first, second, error);
}

} // namespace

void CheckReportPaths(const TOptions& options) {
    const std::pair<const char*, const std::string*> reports[] = {
        {"--xml", &options.XmlPath}, {"--json", &options.JsonPath}, {"--html", &options.HtmlPath}};
    for (const auto& [option, path] : reports) {
        if (!path->empty()) {
            CheckKernelFileSystem(*path);
        }
    }
    for (std::size_t i = 0; i < std::size(reports); ++i) {
        for (std::size_t k = i + 1; k < std::size(reports); ++k) {
            const std::string& one = *reports[i].second;
            if (!one.empty() && !reports[k].second->empty() && SameFile(one, *reports[k].second)) {
                throw EUsageError(std::string(reports[i].first) + " and " + reports[k].first +
                                  " both name " + one + "; give each report a file of its own.");
            }
        }
    }
}

TRunFiles::TRunFiles(const TOptions& options) {
    CheckReportPaths(options);
    if (!options.XmlPath.empty()) {
        report_.emplace(options.XmlPath);
    }
    if (!options.JsonPath.empty()) {
        json_.emplace(options.JsonPath);
    }
    CheckStatusFiles(options.Shard);
}

TRunFiles::~TRunFiles() = default;

int RunTests(const ITestPtr& root, const TOptions& options, std::ostream& out, std::ostream& err,
             TRunFiles* files, const TRunExtras* extras) {
    try {
        CheckTestNames(root, options);
    } catch (const EUsageError& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    const std::string runName = root ? root->Name() : std::string();
    if (options.List && options.Events) {
        WriteEventListing(out, runName, EventPlan(ChooseTests(root, options)));
        return ExitPassed;
    }
    if (options.List) {
        // Escaped as every name on the terminal is; --test reads it back.
        ForEachChosen(root, options, [&](const ITestPtr&, std::string_view path, bool chosen) {
            if (chosen) {
                out << TerminalText(path) << '\n';
            }
        });
        out.flush();
        return ExitPassed;
    }
    // Ready before the first test runs, so that no run ends without its report.
    std::optional<TRunFiles> ownFiles;
    if (files == nullptr) {
        try {
            files = &ownFiles.emplace(options);
        } catch (const sys::Exception& problem) {
            SayProblem(err, problem.what());
            return ExitUsage;
        }
    }

    // Told now that the run starts, not before: a program that could not start ran nothing.
    try {
        TouchStatusFiles(options.Shard);
    } catch (const sys::Exception& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }

    const TBrokenPipeIgnored brokenPipe;

    // The plan of the first round; a shuffled run shuffles each round with its own seed.
    TTestSuite none(""); // nothing registered: still a run, with its summary and report
    ITest& runRoot = root ? *root : static_cast<ITest&>(none);
    const TRunPlan chosen = PlanRun(root, options);
    std::uint32_t seed = options.Seed.value_or(0);
    TRunPlan shuffled = options.Shuffle ? chosen.Shuffled(runRoot, seed) : TRunPlan();
    const auto roundPlan = [&]() -> const TRunPlan& {
        return options.Shuffle ? shuffled : chosen;
    };
    // Only a run that may stop early needs its tests by name beforehand.
    const bool listPlanned = options.Events || options.FailFast;
    std::vector<TChosenTest> planned =
        listPlanned ? PlannedTests(root, roundPlan()) : std::vector<TChosenTest>();

    // The outputs are listeners side by side, each writing itself as the run goes or when
    // it ends: the console lines and summary, then the report.
    TTextPrinter printer(out, options.Brief, options.Colour);
    // With --events, the machine-readable report takes the console lines' place.
    TEventWriter events(
        out, runName, options.Events ? EventPlan(planned) : std::vector<TEventWriter::TPlanned>());
    TStopAtFailure stopAtFailure;
    TBreakAtFailure breakAtFailure;
    // One result holds every round when the report or a program's listeners need them all;
    // otherwise each round has its own, so that many rounds keep one round's records.
    sys::TOutputFile* reportFile = files->Report();
    const bool keepRounds = reportFile != nullptr || (extras && extras->Started);
    std::optional<TTestResult> result;
    const auto startResult = [&] {
        result.emplace();
        result->AddListener(options.Events ? static_cast<ITestListener*>(&events) : &printer);
        if (extras && extras->Started) {
            extras->Started(*result);
        }
        if (options.FailFast) {
            stopAtFailure.Bind(*result);
            result->AddListener(&stopAtFailure);
        }
        if (options.BreakOnFailure) {
            result->AddListener(&breakAtFailure);
        }
    };
    startResult();
    bool failed = false;
    std::vector<TJUnitNotRun> notRun;
    // With --events the notes go where the events do not.
    const auto note = [&](const std::string& text) {
        if (options.Events) {
            err << "NOTE  " << TerminalText(text) << '\n';
        } else {
            printer.Note(text);
        }
    };
    try {
        int round = 1;
        for (; round <= options.Repeat; ++round) {
            if (result->ShouldStop()) {
                note(round == options.Repeat
                         ? "--fail-fast: round " + std::to_string(round) + " not run"
                         : "--fail-fast: rounds " + std::to_string(round) + " to " +
                               std::to_string(options.Repeat) + " not run");
                break;
            }
            if (round > 1 && options.Shuffle) {
                seed = NextSeed(seed);
                shuffled = chosen.Shuffled(runRoot, seed);
                if (listPlanned) {
                    planned = PlannedTests(root, shuffled);
                }
            }
            if (options.Repeat > 1) {
                printer.StartRound(round, options.Repeat);
            }
            if (options.Shuffle) {
                // What replays this round's order exactly.
                note("shuffled with --seed=" + std::to_string(seed));
            }
            if (options.FailFast && !options.Events) {
                std::vector<std::string> paths;
                for (const TChosenTest& test : planned) {
                    paths.push_back(test.Path);
                }
                printer.Expect(std::move(paths));
            }
            if (round > 1 && !keepRounds) {
                startResult();
            }
            const std::size_t ranBefore = result->Records().size();
            result->Run(runRoot, &roundPlan());
            failed = failed || !result->WasSuccessful();
            if (options.FailFast) {
                for (std::size_t i = result->Records().size() - ranBefore; i < planned.size();
                     ++i) {
                    const std::string& name = planned[i].Test->Name();
                    const std::string& path = planned[i].Path;
                    notRun.push_back({path.size() > name.size()
                                          ? path.substr(0, path.size() - name.size() - 1)
                                          : std::string(),
                                      name});
                }
            }
        }
        if (options.Repeat > 1) {
            printer.PrintTotal(round - 1);
        }
        if (reportFile != nullptr) {
            // Every round in one report, after the lines printed on standard output (where
            // the report may go too).
            out.flush();
            reportFile->Commit(JUnitReport(*result, runRoot.Name(),
                                           extras ? extras->Notes : TJUnitNotes{}, notRun));
        }
    } catch (const sys::Exception& problem) {
        // Only an output can raise here (a test's exceptions are its outcome): the report
        // could not be written.
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    if (extras && extras->OutputFailed && extras->OutputFailed()) {
        return ExitUsage; // a report that could not be written, as the JUnit one
    }
    return failed ? ExitFailed : ExitPassed;
}

int RunRegisteredTests(const TOptions& options, std::ostream& out, std::ostream& err,
                       TRunFiles* files, const TRunExtras* extras) {
    return RunTests(RegisteredTests(), options, out, err, files, extras);
}

} // namespace TextTestRunner
