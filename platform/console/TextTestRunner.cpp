#include "platform/console/TextTestRunner.h"

#include "platform/console/TextPrinter.h"
#include "platform/system/AtomicFile.h"
#include "platform/testing/JUnitReport.h"

#include <memory>
#include <optional>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

void Collect(const ITestPtr& test, const std::string& prefix, std::vector<TChosenTest>& tests) {
    if (!test->Enabled()) {
        return;
    }
    const std::string path = prefix.empty() ? test->Name() : prefix + '.' + test->Name();
    if (test->Tests().empty() && test->CountTestCases() == 1) {
        tests.push_back({test, path});
        return;
    }
    for (const ITestPtr& child : test->Tests()) {
        Collect(child, path, tests);
    }
}

// Leaves only the chosen tests enabled, so that running the root runs exactly those.
void EnableOnly(const ITestPtr& root, const std::vector<TChosenTest>& chosen) {
    for (const TChosenTest& test : RunnableTests(root)) {
        test.Test->SetEnabled(false);
    }
    for (const TChosenTest& test : chosen) {
        test.Test->SetEnabled(true);
    }
}

} // namespace

std::vector<TChosenTest> RunnableTests(const ITestPtr& root) {
    std::vector<TChosenTest> tests;
    if (!root || !root->Enabled()) {
        return tests;
    }
    // The root is named after the executable; paths start below it, so that they stay the
    // same whatever the program file is called.
    for (const ITestPtr& child : root->Tests()) {
        Collect(child, "", tests);
    }
    return tests;
}

std::vector<TChosenTest> ChooseTests(const ITestPtr& root, const TOptions& options) {
    std::vector<TChosenTest> chosen;
    std::size_t matching = 0;
    for (TChosenTest& test : RunnableTests(root)) {
        if (options.Filter.Matches(test.Path) && options.Shard.Owns(matching++)) {
            chosen.push_back(std::move(test));
        }
    }
    return chosen;
}

int RunTests(const ITestPtr& root, const TOptions& options, std::ostream& out, std::ostream& err) {
    const std::vector<TChosenTest> chosen = ChooseTests(root, options);
    if (options.List) {
        for (const TChosenTest& test : chosen) {
            out << test.Path << '\n';
        }
        out.flush();
        return ExitPassed;
    }
    // Both checked before the first test runs, so that no run ends without its report.
    std::optional<sys::TAtomicFile> report;
    try {
        if (!options.XmlPath.empty()) {
            report.emplace(options.XmlPath);
        }
        TouchStatusFiles(options.Shard);
    } catch (const sys::Exception& problem) {
        err << problem.what() << '\n';
        return ExitUsage;
    }

    TTestResult result;
    TTextPrinter printer(out, options.Brief);
    result.AddListener(&printer);
    if (root && !chosen.empty()) {
        EnableOnly(root, chosen);
        root->Run(result);
    }
    printer.PrintSummary(result);
    if (report) {
        try {
            report->Commit(JUnitReport(result, root ? root->Name() : std::string()));
        } catch (const sys::Exception& problem) {
            err << problem.what() << '\n';
            return ExitUsage;
        }
    }
    return result.WasSuccessful() ? ExitPassed : ExitFailed;
}

int RunRegisteredTests(const TOptions& options, std::ostream& out, std::ostream& err) {
    return RunTests(RegisteredTests(), options, out, err);
}

} // namespace TextTestRunner
