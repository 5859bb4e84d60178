#include "platform/console/TextTestRunner.h"

#include "platform/console/EventReport.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextPrinter.h"
#include "platform/testing/JUnitReport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>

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
std::vector<TEventWriter::TPlanned> EventPlan(const ITestPtr& root, const TOptions& options) {
    std::vector<TEventWriter::TPlanned> plan;
    for (const TChosenTest& test : ChooseTests(root, options)) {
        const std::string& name = test.Test->Name();
        const std::size_t classLength =
            test.Path.size() > name.size() ? test.Path.size() - name.size() - 1 : 0;
        plan.push_back({test.Path.substr(0, classLength), name});
    }
    return plan;
}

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

std::vector<TChosenTest> ChooseTests(const ITestPtr& root, const TOptions& options) {
    std::vector<TChosenTest> tests;
    ForEachChosen(root, options, [&](const ITestPtr& test, std::string_view path, bool chosen) {
        if (chosen) {
            tests.push_back({test, std::string(path)});
        }
    });
    return tests;
}

TRunFiles::TRunFiles(const TOptions& options) {
    if (!options.XmlPath.empty()) {
        report_.emplace(options.XmlPath);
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
        WriteEventListing(out, runName, EventPlan(root, options));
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

    // The outputs are listeners side by side, each writing itself as the run goes or when
    // it ends: the console lines and summary, then the report.
    TTestResult result;
    TTextPrinter printer(out, options.Brief);
    // With --events, the machine-readable report takes the console lines' place.
    TEventWriter events(out, runName,
                        options.Events ? EventPlan(root, options)
                                       : std::vector<TEventWriter::TPlanned>());
    result.AddListener(options.Events ? static_cast<ITestListener*>(&events) : &printer);
    if (extras && extras->Started) {
        extras->Started(result);
    }
    sys::TOutputFile* reportFile = files->Report();
    // A report sent to standard output comes after the lines printed there.
    TJUnitReporter report(
        [reportFile, &out](std::string_view xml) {
            out.flush();
            reportFile->Commit(xml);
        },
        extras ? extras->Notes : TJUnitNotes{});
    if (reportFile != nullptr) {
        result.AddListener(&report);
    }
    const TRunPlan plan = PlanRun(root, options);
    try {
        if (root) {
            result.Run(*root, &plan);
        } else {
            // Nothing registered: still a run, with its summary and report.
            TTestSuite none("");
            result.Run(none, &plan);
        }
    } catch (const sys::Exception& problem) {
        // Only an output can raise here (a test's exceptions are its outcome): the report
        // could not be written.
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    return result.WasSuccessful() ? ExitPassed : ExitFailed;
}

int RunRegisteredTests(const TOptions& options, std::ostream& out, std::ostream& err,
                       TRunFiles* files, const TRunExtras* extras) {
    return RunTests(RegisteredTests(), options, out, err, files, extras);
}

} // namespace TextTestRunner
