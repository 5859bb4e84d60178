// The text runner on a small tree: choosing by filter and shard, listing, the printed
// lines, the exit codes and the report, and a report path that cannot be written.

#include "platform/console/TextTestRunner.h"
#include "tests/console/SampleTests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace TextTestRunner;

// Keeps the order and any duplicates, so comparing one vector checks which tests were chosen, how
// many and in what order.
std::vector<std::string> Paths(const std::vector<TChosenTest>& tests) {
    std::vector<std::string> paths;
    for (const TChosenTest& test : tests) {
        paths.push_back(test.Path);
    }
    return paths;
}

// Everything but the filter keeps its default, so a test changes only the options it is about. A
// malformed filter throws EUsageError out of Parse.
TOptions WithFilter(const char* filter) {
    TOptions options;
    options.Filter = TTestFilter::Parse(filter);
    return options;
}

// The root's own name, "program", appears in no path, while a suite in between does: TestOne of
// TMore becomes "Nested.TMore.TestOne".
TEST(Choosing, PathsStartBelowTheRootInDeclarationOrder) {
    EXPECT_EQ(Paths(RunnableTests(sampletests::Tree())),
              (std::vector<std::string>{"TSample.TestPasses", "TSample.TestFails",
                                        "TSample.TestRaises", "TSample.TestSleeps",
                                        "Nested.TMore.TestOne", "Nested.TMore.TestTwo"}));
}

TEST(Choosing, DisabledTestsAndSuitesAreNotRunnable) {
    const auto tree = sampletests::Tree();
    // Children are addressed by the order in which Tree() adds them: [0] is TSample and its [1] is
    // TestFails, while [1] of the root is Nested. Disabling Nested also removes the two tests
    // below it, which were not disabled themselves.
    tree->Tests()[0]->Tests()[1]->SetEnabled(false);
    tree->Tests()[1]->SetEnabled(false);
    EXPECT_EQ(Paths(RunnableTests(tree)),
              (std::vector<std::string>{"TSample.TestPasses", "TSample.TestRaises",
                                        "TSample.TestSleeps"}));
}

// Every test of the filtered list runs in exactly one shard, test i in shard i mod N.
TEST(Choosing, ShardsSplitTheFilteredTestsExactlyOnce) {
    const auto tree = sampletests::Tree();
    // The filters leave 6, 5 and 2 tests, so with up to 8 shards some shards get no test at all.
    for (const char* filter : {"*", "*-TSample.TestFails", "Nested.*"}) {
        const std::vector<std::string> all = Paths(ChooseTests(tree, WithFilter(filter)));
        for (int total = 1; total <= 8; ++total) {
            std::map<std::string, int> shardOf;
            for (int index = 0; index < total; ++index) {
                TOptions options = WithFilter(filter);
                options.Shard.Index = index;
                options.Shard.Total = total;
                for (const std::string& path : Paths(ChooseTests(tree, options))) {
                    // emplace refuses a path that is already in the map, which means an earlier
                    // shard has run it too.
                    EXPECT_TRUE(shardOf.emplace(path, index).second) << path << " twice";
                }
            }
            // This has to stop the test before the loop below: shardOf[...] would insert a missing
            // path with shard 0, and for test 0 that would look right.
            ASSERT_EQ(shardOf.size(), all.size()) << filter << " over " << total;
            for (std::size_t i = 0; i < all.size(); ++i) {
                // The index counts within the filtered list, not the whole tree. Six tests over 4
                // shards go to shards 0, 1, 2, 3, 0, 1.
                EXPECT_EQ(shardOf[all[i]], static_cast<int>(i) % total) << all[i];
            }
        }
    }
}

struct TRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Builds the sample tree anew for each call and collects both streams as strings, so one run's
// output never mixes with another's.
TRun RunSample(const TOptions& options) {
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = RunTests(sampletests::Tree(), options, out, err);
    return {exitCode, out.str(), err.str()};
}

TEST(Running, ExitCodeSaysWhetherEveryTestPassed) {
    struct Case {
        const char* filter;
        int exitCode;
    };
    // The sample tree has one test that fails and one that throws, and either is enough for
    // ExitFailed. The third filter excludes both, since a ':' after the '-' adds another negative
    // pattern. Choosing no test at all counts as passed.
    const Case cases[] = {
        {"*", ExitFailed},
        {"*-TSample.TestFails", ExitFailed}, // the error still counts
        {"*-TSample.TestFails:TSample.TestRaises", ExitPassed},
        {"Nothing.*", ExitPassed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSample(WithFilter(c.filter)).exitCode, c.exitCode) << c.filter;
    }
}

TEST(Running, OneLinePerTestThenTheSummary) {
    const TRun run = RunSample(WithFilter("*"));
    // The expected text stops at the bracket because the duration after it differs from run to
    // run.
    for (const char* line : {"PASS  TSample.TestPasses (", "FAIL  TSample.TestFails (",
                             "ERROR TSample.TestRaises (", "PASS  Nested.TMore.TestTwo ("}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    // The path ends at the colon, so the line number is not pinned and SampleTests.h may be edited
    // freely.
    EXPECT_NE(run.out.find("      std::runtime_error: boom\n      at tests/console/SampleTests.h:"),
              std::string::npos)
        << run.out;
    // The summary is the last line.
    const std::size_t summary = run.out.rfind("\nFAILED: 6 tests, 4 passed, 1 failure, 1 error (");
    ASSERT_NE(summary, std::string::npos) << run.out;
    // The match starts with the line break before the summary, so the search begins one character
    // later. The next line break found must be the last character of the output.
    EXPECT_EQ(run.out.find('\n', summary + 1), run.out.size() - 1);
}

TEST(Running, BriefPrintsOnlyFailuresErrorsAndTheSummary) {
    TOptions options;
    options.Brief = true;
    const TRun run = RunSample(options);
    // The summary's "passed" is in lower case, so this search finds only the lines of passing
    // tests.
    EXPECT_EQ(run.out.find("PASS"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FAIL  TSample.TestFails"), std::string::npos);
    EXPECT_NE(run.out.find("ERROR TSample.TestRaises"), std::string::npos);
    EXPECT_NE(run.out.find("FAILED: 6 tests"), std::string::npos);
}

// A console run used to disable the tests it left out, so a second run on the same tree
// ran nothing.
TEST(Running, ChoosingTestsLeavesTheTreeAsItWasForTheNextRun) {
    // Both runs must share this one tree; RunSample would build a new one each time and hide any
    // change that a run left in it.
    const auto tree = sampletests::Tree();
    tree->Tests()[0]->Tests()[3]->SetEnabled(false); // TSample.TestSleeps, on its own
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunTests(tree, WithFilter("Nested.*"), out, err), ExitPassed);
    EXPECT_NE(out.str().find("OK: 2 tests"), std::string::npos) << out.str();
    out.str("");
    EXPECT_EQ(RunTests(tree, TOptions(), out, err), ExitFailed);
    // Without TestSleeps five of the six tests remain, and TestPasses, TestOne and TestTwo are the
    // three that pass.
    EXPECT_NE(out.str().find("FAILED: 5 tests, 3 passed"), std::string::npos) << out.str();
    EXPECT_EQ(
        Paths(RunnableTests(tree)),
        (std::vector<std::string>{"TSample.TestPasses", "TSample.TestFails", "TSample.TestRaises",
                                  "Nested.TMore.TestOne", "Nested.TMore.TestTwo"}));
}

// An empty suite is no test: not listed, not counted, not in the report.
TEST(Running, AnEmptySuiteIsNotATest) {
    const auto tree = sampletests::Tree();
    // The cast is unchecked; it holds because Tree() makes its root a TTestSuite.
    std::static_pointer_cast<TestFramework::ITestSuite>(tree)->AddTest(
        std::make_shared<TestFramework::TTestSuite>("Empty"));
    TOptions options;
    options.List = true;
    std::ostringstream out;
    std::ostringstream err;
    RunTests(tree, options, out, err);
    EXPECT_EQ(out.str().find("Empty"), std::string::npos) << out.str();
    out.str("");
    // The filter would match the suite's own name, so a suite wrongly taken for a test would show
    // up in the counts.
    RunTests(tree, WithFilter("Empty*"), out, err);
    EXPECT_EQ(out.str(), "OK: 0 tests, 0 passed, 0 failures, 0 errors (0.000 s)\n");
}

TEST(Running, ListPrintsTheChosenPathsAndRunsNothing) {
    // The patterns are given in the opposite order to the tests: a filter only selects, and the
    // listing keeps the tree's order.
    TOptions options = WithFilter("*Two:*Passes");
    options.List = true;
    const TRun run = RunSample(options);
    EXPECT_EQ(run.exitCode, ExitPassed);
    EXPECT_EQ(run.out, "TSample.TestPasses\nNested.TMore.TestTwo\n");
}

// Gives each test an empty folder of its own and removes it afterwards with all it holds. The
// process id in the name keeps test processes that run at the same time apart.
class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("console-report-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Lists only the top level, in the unspecified order of directory_iterator, so a comparison
    // with more than one name would need sorting first.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::filesystem::path folder;
};

TEST_F(Reports, TheReportIsWrittenWholeAndNothingElseIsLeft) {
    TOptions options;
    options.XmlPath = (folder / "report.xml").string();
    EXPECT_EQ(RunSample(options).exitCode, ExitFailed);
    // A temporary file left beside the report would appear here as a second name.
    EXPECT_EQ(Files(), std::vector<std::string>{"report.xml"});
    std::ifstream in(folder / "report.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The closing tag at the very end shows that the report was not cut short.
    EXPECT_TRUE(xml.ends_with("</testsuites>\n")) << xml;
}

TEST_F(Reports, MissingFoldersOfTheReportAreMade) {
    TOptions options;
    options.XmlPath = (folder / "reports" / "nightly" / "report.xml").string();
    EXPECT_EQ(RunSample(options).exitCode, ExitFailed);
    std::ifstream in(options.XmlPath);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(xml.ends_with("</testsuites>\n")) << xml;
}

TEST_F(Reports, APathThatCannotBeWrittenStopsTheRunBeforeItStarts) {
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the first run.
    std::ofstream(folder / "file") << "a file, not a folder";
    const std::string unwritable[] = {
        (folder / "file" / "report.xml").string(), // below a file
        folder.string(),                           // a folder
        (folder / "").string(),                    // a folder's name
    };
    for (const std::string& path : unwritable) {
        TOptions options;
        options.XmlPath = path;
        const TRun run = RunSample(options);
        EXPECT_EQ(run.exitCode, ExitUsage) << path;
        // A test that ran would have printed a line, so empty output shows that the path is
        // checked first.
        EXPECT_EQ(run.out, "") << "no test ran";
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        EXPECT_EQ(Files(), std::vector<std::string>{"file"}) << "nothing written halfway";
    }
}

// Bazel checks that the runner touched the file during this run: a file left by an earlier
// run must get a new time, not merely exist.
TEST_F(Reports, TheShardStatusFileIsTouchedAndAnOldOneGetsANewTime) {
    const std::filesystem::path status = folder / "status";
    TOptions options = WithFilter("Nested.*");
    options.Shard.StatusFiles = {status.string()};
    EXPECT_EQ(RunSample(options).exitCode, ExitPassed);
    EXPECT_TRUE(std::filesystem::exists(status));

    std::ofstream(status) << "left by an earlier run";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(status, old);
    EXPECT_EQ(RunSample(options).exitCode, ExitPassed);
    // The new time should be about 365 days after the old one; asking for 364 leaves a day of
    // slack for clock and file-time rounding.
    EXPECT_GT(std::filesystem::last_write_time(status), old + std::chrono::hours(24 * 364));
    std::ifstream in(status);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left by an earlier run")
        << "touched, not truncated";

    // Unlike the folders of a report, a missing folder of a status file is not made; the run ends
    // as bad usage.
    options.Shard.StatusFiles = {(folder / "missing" / "status").string()};
    const TRun run = RunSample(options);
    EXPECT_EQ(run.exitCode, ExitUsage);
    EXPECT_EQ(run.out, "") << "no test ran";
}

// Bazel makes the status file; the test may run as another user that can write it but does
// not own it. Such a user may set a file's time only to "now", which is what touching asks.
TEST_F(Reports, AnOrdinaryUserRenewsTheTimeOfAStatusFileItMayWrite) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a step as nobody needs root";
    }
    const std::filesystem::path status = folder / "status";
    std::ofstream(status) << "";
    std::filesystem::permissions(status, std::filesystem::perms(0666));
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(status, old);
    TOptions options = WithFilter("Nested.*");
    options.Shard.StatusFiles = {status.string()};
    // The user is changed in a forked child because the change cannot be undone there, and the
    // test process must stay root to clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Exit code 99 marks a failed step, and _exit keeps the child from returning into
        // GoogleTest's own run.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            ::_exit(99);
        }
        ::_exit(RunSample(options).exitCode);
    }
    int code = 0;
    ASSERT_EQ(::waitpid(child, &code, 0), child);
    // The exit code is meaningful only if the child ended by itself, so WIFEXITED is asked before
    // WEXITSTATUS.
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == ExitPassed) << code;
    EXPECT_GT(std::filesystem::last_write_time(status), old + std::chrono::hours(23));
}

} // namespace
