// What a run at several densities shows: the matrix (a row per test, a column per density,
// the outcome word and time in each cell), the failures with their density, the summary
// lines, --brief; and the all-densities JUnit report read back with an XML reader.

#include "platform/console/DensityJUnit.h"
#include "platform/console/DensityMatrix.h"

#include "../../common/TextLines.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <map>
#include <set>
#include <sstream>

namespace {

using namespace TextTestRunner;
using namespace TestFramework;
using std::chrono::microseconds;

// Builds one finished test of TSuite. The default of 250 microseconds is what the output tests
// expect as "0.250 ms". Only Failed and Error bring a problem with them; a Passed or NotRun record
// has none.
TOutcomeRecord Pair(const char* name, TOutcome outcome, int us = 250) {
    TOutcomeRecord test;
    test.ClassPath = "TSuite";
    test.Name = name;
    test.Outcome = outcome;
    test.Duration = microseconds(us);
    if (outcome == TOutcome::Failed) {
        // The message holds <, >, & and quotes, which must come out unchanged on the console and
        // escaped in the XML report.
        test.Problems.push_back({TFailureKind::Failure, "TestFramework::ETestFailure",
                                 "off by <1> & \"2\"", "suite/s.cpp", 28});
    } else if (outcome == TOutcome::Error) {
        test.Problems.push_back({TFailureKind::Error, "std::runtime_error", "boom", "", 0});
    }
    return test;
}

// 96: one failure; 120: all pass; 144: broke in its second test (a crash); 192: broke
// before it named a test.
std::vector<TRunRecord> Fixture() {
    std::vector<TRunRecord> results(4);
    results[0].Density = 96;
    results[0].Tests = {Pair("TestA", TOutcome::Passed), Pair("TestB", TOutcome::Failed)};
    results[1].Density = 120;
    results[1].Tests = {Pair("TestA", TOutcome::Passed), Pair("TestB", TOutcome::Passed)};
    results[2].Density = 144;
    // Both tests were planned, so TestB has a record although it never ended; its outcome is still
    // NotRun until the run is concluded below.
    results[2].Tests = {Pair("TestA", TOutcome::Passed), Pair("TestB", TOutcome::NotRun, 0)};
    results[2].Problem = "The run at 144 dpi was killed by signal SIGSEGV (Segmentation fault).";
    // The index, counted from 0, is that of the test that was running: 1 makes TestB the error of
    // this run. The cause is already in Problem at this point.
    ConcludeBrokenRun(results[2], 1);
    results[2].Errors = "a last word\n";
    // No tests at all and no call to ConcludeBrokenRun: the run has nothing but its Problem, and
    // must still show as a column, a summary line and a case of the report.
    results[3].Density = 192;
    results[3].Problem = "The run at 192 dpi could not start: no display.";
    for (TRunRecord& result : results) {
        result.RunName = "Program";
        // Appended, not assigned, so the run at 144 dpi ends with "a last word" followed by
        // "chatter" while the others hold "chatter" alone.
        result.Errors += "chatter\n";
    }
    return results;
}

std::string Printed(bool brief) {
    std::ostringstream out;
    PrintDensityMatrix(out, Fixture(), brief);
    return out.str();
}

TEST(DensityMatrix, ARowPerTestAColumnPerDensity) {
    const std::vector<std::string> lines = Lines(Printed(false));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 4), "Test");
    // Every column starts where its heading does.
    std::vector<std::size_t> columns;
    for (const char* heading : {"96 dpi", "120 dpi", "144 dpi", "192 dpi"}) {
        // The positions come from the heading line itself, so the test does not fix the width of a
        // column, only that the cells below line up with it.
        columns.push_back(lines[0].find(heading));
        ASSERT_NE(columns.back(), std::string::npos) << heading;
    }
    const auto cellAt = [&](const std::string& line, std::size_t column) {
        // A cell runs from its own heading to the next one, and the last to the end of the line.
        // The line must reach the column's start, since substr throws beyond the end of a string.
        std::string cell = line.substr(columns[column], column + 1 < columns.size()
                                                            ? columns[column + 1] - columns[column]
                                                            : std::string::npos);
        // The padding up to the next column is cut off, so that a cell compares equal to its bare
        // text.
        while (!cell.empty() && cell.back() == ' ') {
            cell.pop_back();
        }
        return cell;
    };
    EXPECT_TRUE(lines[1].starts_with("TSuite.TestA "));
    EXPECT_EQ(cellAt(lines[1], 0), "PASS  0.250 ms");
    // The run at 192 dpi holds no record of this test. The row exists because other runs named it,
    // and the gap is filled with NOT RUN.
    EXPECT_EQ(cellAt(lines[1], 3), "NOT RUN");
    EXPECT_TRUE(lines[2].starts_with("TSuite.TestB "));
    EXPECT_EQ(cellAt(lines[2], 0), "FAIL  0.250 ms");
    EXPECT_EQ(cellAt(lines[2], 1), "PASS  0.250 ms");
    // Only the first five characters are compared, so whatever may follow the word in this cell is
    // left open.
    EXPECT_EQ(lines[2].substr(columns[2]).substr(0, 5), "ERROR") << "no time of its own";
    EXPECT_EQ(lines[3], "") << "the matrix ends after its rows";
}

TEST(DensityMatrix, FailuresNameTheirDensityThenOneSummaryPerDensityAndATotal) {
    const std::string full = Printed(false);
    EXPECT_NE(full.find("FAIL  TSuite.TestB at 96 dpi (0.250 ms)\n"
                        "      TestFramework::ETestFailure: off by <1> & \"2\"\n"
                        "      at suite/s.cpp:28\n"),
              std::string::npos)
        << full;
    EXPECT_NE(full.find("ERROR TSuite.TestB at 144 dpi"), std::string::npos) << full;
    EXPECT_NE(full.find("ERROR the run at 192 dpi\n      The run at 192 dpi could not start"),
              std::string::npos)
        << full;
    // A broken run's standard error is shown, since it may say why; other chatter is not.
    EXPECT_NE(full.find("standard error of the run at 144 dpi:\n      a last word\n"),
              std::string::npos)
        << full;
    // The run at 96 dpi had a failing test but no Problem: a failure alone does not make a run
    // broken, so its chatter stays out.
    EXPECT_EQ(full.find("standard error of the run at 96 dpi"), std::string::npos) << full;

    const std::vector<std::string> lines = Lines(full);
    ASSERT_GE(lines.size(), 5u);
    // The last five lines are one summary for each of the four densities and then the total.
    const std::vector<std::string> summary(lines.end() - 5, lines.end());
    // Two tests of 250 microseconds make 0.0005 s, rounded to 0.001 at three decimals; the 144 dpi
    // run has only one such test, 0.00025 s, and shows 0.000.
    EXPECT_EQ(summary[0], " 96 dpi: FAILED: 2 tests, 1 passed, 1 failure, 0 errors (0.001 s)");
    EXPECT_EQ(summary[1], "120 dpi: OK: 2 tests, 2 passed, 0 failures, 0 errors (0.001 s)");
    EXPECT_EQ(summary[2], "144 dpi: FAILED: 2 tests, 1 passed, 0 failures, 1 error (0.000 s)");
    // A run that never started counts as an error without counting as a test: 0 tests, yet 1
    // error.
    EXPECT_EQ(summary[3], "192 dpi: FAILED: 0 tests, 0 passed, 0 failures, 1 error (0.000 s)");
    // The sums over the four runs: 2 + 2 + 2 + 0 tests, 1 + 2 + 1 + 0 passed, and the errors of
    // 144 and 192 dpi. The time is 1250 microseconds, shown as 0.001 s.
    EXPECT_EQ(summary[4],
              "Total: FAILED: 6 tests at 4 densities, 4 passed, 1 failure, 2 errors (0.001 s)");
}

TEST(DensityMatrix, BriefLeavesOutTheMatrix) {
    const std::string full = Printed(false);
    const std::string brief = Printed(true);
    EXPECT_EQ(brief.find("PASS"), std::string::npos) << brief;
    // The brief text must be the exact tail of the full one, so any difference in the failures or
    // the summaries fails here, not just a missing matrix.
    EXPECT_TRUE(full.ends_with(brief)) << "the rest is the same";
    EXPECT_TRUE(brief.starts_with("FAIL  TSuite.TestB at 96 dpi")) << brief;
}

// One testcase element of the report, together with what it takes from the testsuite around it.
struct TCase {
    std::string suite;
    std::string density;
    std::string classname;
    std::string name;
    std::set<std::string> problems; // the children's element names
};

// Every testcase with its testsuite's name and density property; fails on malformed XML.
std::vector<TCase> ReadReport(const std::string& xml, std::map<std::string, std::string>* top) {
    // The reader goes through the elements in document order. The suite and density last seen are
    // kept here and copied into each testcase that follows.
    std::vector<TCase> cases;
    std::string suite, density;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attribute = [&](const char* name) {
            return reader.attributes().value(name).toString().toStdString();
        };
        const QString element = reader.name().toString();
        if (element == "testsuites") {
            for (const char* name : {"tests", "failures", "errors", "name"}) {
                (*top)[name] = attribute(name);
            }
        } else if (element == "testsuite") {
            suite = attribute("name");
            // Emptied at each suite, so that one without a density property cannot pass with the
            // density of the suite before it.
            density.clear();
        } else if (element == "property" && attribute("name") == "density") {
            // The last case read must still belong to another suite; if it is already of this one,
            // the property came after a testcase, which would have been stored without its
            // density.
            EXPECT_TRUE(cases.empty() || cases.back().suite != suite) << "properties come first";
            density = attribute("value");
        } else if (element == "testcase") {
            cases.push_back({suite, density, attribute("classname"), attribute("name"), {}});
        } else if (element == "failure" || element == "error" || element == "skipped") {
            // A problem belongs to the testcase opened last, so this relies on the report nesting
            // these elements inside a testcase.
            cases.back().problems.insert(element.toStdString());
        }
    }
    // The loop also ends at malformed XML, since atEnd is true after an error; only this check
    // tells a cut report from a complete one.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml;
    return cases;
}

TEST(DensityJUnit, OneTestsuitePerDensityEachPairOnce) {
    std::map<std::string, std::string> top;
    const std::vector<TCase> cases = ReadReport(DensityJUnitReport(Fixture(), "Program"), &top);
    EXPECT_EQ(top["name"], "Program");
    // Seven cases against the six tests of the console's total: the run at 192 dpi has no test to
    // carry its error and gets a case of its own.
    EXPECT_EQ(top["tests"], "7");
    EXPECT_EQ(top["failures"], "1");
    EXPECT_EQ(top["errors"], "2");
    std::map<std::pair<std::string, std::string>, int> pairs;
    for (const TCase& c : cases) {
        EXPECT_EQ(c.suite, "Program at " + c.density + " dpi");
        // Each case in a class (a broken run's in the run's) and named with its density.
        EXPECT_FALSE(c.classname.empty()) << c.name;
        EXPECT_TRUE(c.name.ends_with(" at " + c.density + " dpi")) << c.name;
        // The density is part of the key and of the name, so the same test at two densities makes
        // two entries; a count above 1 would mean a pair written twice.
        ++pairs[{c.density, c.classname + "." + c.name}];
    }
    for (const auto& [pair, count] : pairs) {
        EXPECT_EQ(count, 1) << pair.first << " " << pair.second;
    }
    EXPECT_EQ(pairs.size(), 7u);
    // The cases follow the fixture's order, two for each of the first three runs: 1 is TestB at 96
    // dpi, 5 is TestB at 144 dpi, and 6 is the run at 192 dpi.
    EXPECT_EQ(cases[1].problems, std::set<std::string>{"failure"});
    EXPECT_EQ(cases[5].problems, std::set<std::string>{"error"});
    EXPECT_EQ(cases[6].density, "192");
    EXPECT_EQ(cases[6].name, "the run at 192 dpi");
    EXPECT_EQ(cases[6].classname, "Program");
    EXPECT_EQ(cases[6].problems, std::set<std::string>{"error"});
}

// The one rule of a broken run, as the console shows it and the JUnit report holds it: the
// test that was running is an error naming the death, the one never reached not run with
// the cause, in the same words as everywhere.
TEST(DensityBrokenRun, TheRunningTestIsAnErrorAndTheOneNeverReachedIsNotRun) {
    std::vector<TRunRecord> results(1);
    results[0].Density = 144;
    results[0].RunName = "Program";
    results[0].Tests = {Pair("TestA", TOutcome::Passed), Pair("TestB", TOutcome::NotRun, 0),
                        Pair("TestC", TOutcome::NotRun, 0)};
    results[0].Problem = "The run at 144 dpi was killed by signal SIGKILL (Killed).";
    // Index 1 names TestB as the test that was running. TestC after it keeps its NotRun outcome
    // and takes the death of the run as its cause.
    ConcludeBrokenRun(results[0], 1);

    std::ostringstream out;
    PrintDensityMatrix(out, results, false);
    const std::string printed = out.str();
    EXPECT_NE(printed.find("ERROR TSuite.TestB at 144 dpi (0.000 ms)\n"
                           "      child process: This test was running when the run at 144 dpi "
                           "was killed by signal SIGKILL (Killed).\n"),
              std::string::npos)
        << printed;
    const std::vector<std::string> lines = Lines(printed);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[3].starts_with("TSuite.TestC ")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with("NOT RUN")) << lines[3];
    EXPECT_EQ(printed.find("ERROR the run at"), std::string::npos)
        << "the error of the running test names the death; no second one";
    // A test not run still counts among the 3 tests, and has its own count at the end of the line:
    // 1 passed + 1 error + 1 not run.
    EXPECT_NE(printed.find("144 dpi: FAILED: 3 tests, 1 passed, 0 failures, 1 error, 1 not run "
                           "(0.000 s)"),
              std::string::npos)
        << printed;

    const std::string xml = DensityJUnitReport(results, "Program");
    // The sentence in Problem is worked into the message: "The run at 144 dpi was killed ..." goes
    // on in lower case after "when", and after "Not run:" in the skipped case below.
    EXPECT_NE(xml.find("<error message=\"This test was running when the run at 144 dpi was killed "
                       "by signal SIGKILL (Killed).\" type=\"child process\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase name=\"TestC at 144 dpi\" classname=\"TSuite\" "
                       "time=\"0.000\">\n      <skipped message=\"Not run: the run at 144 dpi was "
                       "killed by signal SIGKILL (Killed).\"/>"),
              std::string::npos)
        << xml;
    std::map<std::string, std::string> top;
    const std::vector<TCase> cases = ReadReport(xml, &top);
    EXPECT_EQ(cases.size(), 3u) << "no case of its own for the run";
    EXPECT_EQ(top["errors"], "1");
}

// A run that broke where no test was running (between two tests) leaves no test to blame:
// the run itself is the error, in the matrix's problems and as a case of the report.
TEST(DensityBrokenRun, ABreakBetweenTestsIsTheRunsOwnError) {
    std::vector<TRunRecord> results(1);
    results[0].Density = 96;
    results[0].Tests = {Pair("TestA", TOutcome::Passed), Pair("TestB", TOutcome::NotRun, 0)};
    results[0].Problem = "The run at 96 dpi exited with code 3 before it finished.";
    // An index of -1 says that no test was running, so TestB is left as not run and the error
    // stays with the run.
    ConcludeBrokenRun(results[0], -1);
    std::ostringstream out;
    PrintDensityMatrix(out, results, true);
    EXPECT_NE(out.str().find("ERROR the run at 96 dpi\n      The run at 96 dpi exited with code 3"),
              std::string::npos)
        << out.str();
    std::map<std::string, std::string> top;
    const std::vector<TCase> cases = ReadReport(DensityJUnitReport(results, "Program"), &top);
    // The two tests and then the run's own case, which follows them.
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[1].problems, std::set<std::string>{"skipped"});
    EXPECT_EQ(cases[2].name, "the run at 96 dpi");
    EXPECT_EQ(cases[2].problems, std::set<std::string>{"error"});
    EXPECT_EQ(top["errors"], "1");
}

} // namespace
