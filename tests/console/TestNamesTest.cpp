// Any test name works through the console runner: suites named like class templates and
// worse are listed (escaped where a terminal needs it), chosen by --test with the name as
// listed, and a --test that names no test is bad usage rather than a silent pass.

#include "platform/console/TextTestRunner.h"
#include "tests/console/OddNames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace TextTestRunner;

struct TRun {
    int exitCode;
    std::string out;
    std::string err;
};

TRun RunOdd(const TestFramework::ITestPtr& tree, const TOptions& options) {
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = RunTests(tree, options, out, err);
    return {exitCode, out.str(), err.str()};
}

// The listing, fed back one line at a time to --test, runs exactly that one test.
TEST(TestNames, EveryListedNameRunsExactlyItsTestThroughTest) {
    const auto tree = oddnames::Tree();
    TOptions list;
    list.List = true;
    const std::string listing = RunOdd(tree, list).out;
    std::istringstream lines(listing);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const TOptions options =
            ParseCommandLine(std::vector<std::string_view>{"--test=" + line},
                             [](const char*) -> const char* { return nullptr; });
        const TRun run = RunOdd(tree, options);
        const bool fails = line.ends_with(".TestFails");
        EXPECT_EQ(run.exitCode, fails ? ExitFailed : ExitPassed) << line << "\n" << run.out;
        EXPECT_NE(run.out.find((fails ? "FAIL  " : "PASS  ") + line + " ("), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(": 1 test, "), std::string::npos) << run.out;
    }
    EXPECT_EQ(count, static_cast<int>(oddnames::testCount)) << listing;
    EXPECT_NE(listing.find("Ctrl\\x1b[0m.TestPasses\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Back\\\\slash.TestPasses\n"), std::string::npos) << listing;
}

TEST(TestNames, TestIsRepeatableAndCombinesWithTheFilterAndTheShard) {
    const auto tree = oddnames::Tree();
    TOptions options;
    options.List = true;
    options.Tests = {"Brackets[0].TestPasses", "Semi;colon.TestPasses", "TSigned<-1>.TestFails"};
    EXPECT_EQ(RunOdd(tree, options).out,
              "TSigned<-1>.TestFails\nBrackets[0].TestPasses\nSemi;colon.TestPasses\n");
    options.Filter = TTestFilter::Parse("*Passes");
    EXPECT_EQ(RunOdd(tree, options).out, "Brackets[0].TestPasses\nSemi;colon.TestPasses\n");
    options.Shard.Total = 2;
    options.Shard.Index = 1;
    EXPECT_EQ(RunOdd(tree, options).out, "Semi;colon.TestPasses\n");
}

TEST(TestNames, ANameThatNamesNoTestIsBadUsage) {
    const auto tree = oddnames::Tree();
    for (const bool list : {false, true}) {
        TOptions options;
        options.List = list;
        options.Tests = {"TSigned<-1>.TestGone\x1b", "TSigned<-1>.TestPasses"}; // sorted
        const TRun run = RunOdd(tree, options);
        EXPECT_EQ(run.exitCode, ExitUsage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "No test has the path \"TSigned<-1>.TestGone\\x1b\"; --list prints the paths "
                  "of the tests.\n");
    }
}

} // namespace
