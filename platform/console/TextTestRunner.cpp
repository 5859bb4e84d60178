#include "platform/console/TextTestRunner.h"

#include "platform/console/TextPrinter.h"
#include "platform/testing/JUnitReport.h"

#include <memory>
#include <optional>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

// Walks the runnable tests below `test` in declaration order, keeping the path in one
// buffer: no allocation per test, which matters with 100,000 of them.
void Walk(const ITestPtr& test, std::string& path, const TVisit& visit) {
    if (!test->Enabled()) {
        return;
    }
    const std::size_t length = path.size();
    if (length > 0) {
        path += '.';
    }
    path += test->Name();
    if (test->Tests().empty() && test->CountTestCases() == 1) {
        visit(test, path);
    } else {
        for (const ITestPtr& child : test->Tests()) {
            Walk(child, path, visit);
        }
    }
    path.resize(length);
}

} // namespace

void ForEachRunnable(const ITestPtr& root, const TVisit& visit) {
    if (!root || !root->Enabled()) {
        return;
    }
    // The root is named after the executable; paths start below it, so that they stay the
    // same whatever the program file is called.
    std::string path;
    for (const ITestPtr& child : root->Tests()) {
        Walk(child, path, visit);
    }
}

void ForEachChosen(const ITestPtr& root, const TOptions& options, const TChosenVisit& visit) {
    std::size_t matching = 0;
    ForEachRunnable(root, [&](const ITestPtr& test, std::string_view path) {
        const bool chosen = options.Filter.Matches(path) && options.Shard.Owns(matching++);
        visit(test, path, chosen);
    });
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
        report_ = std::make_unique<sys::TAtomicFile>(options.XmlPath);
    }
    TouchStatusFiles(options.Shard);
}

TRunFiles::~TRunFiles() = default;

int RunTests(const ITestPtr& root, const TOptions& options, std::ostream& out, std::ostream& err,
             TRunFiles* files, const TRunExtras* extras) {
    if (options.List) {
        ForEachChosen(root, options, [&](const ITestPtr&, std::string_view path, bool chosen) {
            if (chosen) {
                out << path << '\n';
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
            err << problem.what() << '\n';
            return ExitUsage;
        }
    }

    TTestResult result;
    TTextPrinter printer(out, options.Brief);
    result.AddListener(&printer);
    if (extras && extras->Started) {
        extras->Started(result);
    }
    // Only the chosen tests stay enabled, so that running the root runs exactly those.
    ForEachChosen(root, options, [](const ITestPtr& test, std::string_view, bool chosen) {
        test->SetEnabled(chosen);
    });
    if (root) {
        root->Run(result);
    }
    printer.PrintSummary(result);
    if (extras && extras->Ended) {
        extras->Ended(result);
    }
    if (sys::TAtomicFile* report = files->Report()) {
        try {
            report->Commit(JUnitReport(result, root ? root->Name() : std::string(),
                                       extras ? extras->Notes : TJUnitNotes{}));
        } catch (const sys::Exception& problem) {
            err << problem.what() << '\n';
            return ExitUsage;
        }
    }
    return result.WasSuccessful() ? ExitPassed : ExitFailed;
}

int RunRegisteredTests(const TOptions& options, std::ostream& out, std::ostream& err,
                       TRunFiles* files, const TRunExtras* extras) {
    return RunTests(RegisteredTests(), options, out, err, files, extras);
}

} // namespace TextTestRunner
