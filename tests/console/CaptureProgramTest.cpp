// The output kept with each test and the JSON report, from real executables: a program whose
// tests write in every way (OutputProgram), at one density and at several, under a failure
// on the console, in JUnit and JSON, never breaking the event stream; the JSON report and
// listing read back by Python's json and by jq and compared in shape with what a GoogleTest
// program writes itself; and the bad uses of --json and --capture.

#include "ConsoleRun.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

TConsoleRun Output(const QStringList& arguments, const std::map<QString, QString>& variables = {}) {
    return StartProgram(OUTPUT_PROGRAM, arguments, variables);
}

std::string ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A command's exit code and standard output.
TConsoleRun Tool(const QString& program, const QStringList& arguments) {
    return StartProgram(program, arguments);
}

const std::string EveryWay = "FAIL  TPrints.TestEveryWay (";
const std::string EveryWayOutput = "      Output:\n"
                                   "      | through cout\n"
                                   "      | through printf\n"
                                   "      | through stderr\n"
                                   "      | through descriptor 1\n"
                                   "      | from a child\n"
                                   "      | child error\n";

TEST(CaptureProgram, AFailureShowsWhatItsTestWroteAndAPassIsQuiet) {
    const TConsoleRun run = Output({});
    EXPECT_EQ(run.exitCode, 1);
    const std::size_t failure = run.out.find(EveryWay);
    ASSERT_NE(failure, std::string::npos) << run.out;
    const std::size_t output = run.out.find(EveryWayOutput, failure);
    EXPECT_NE(output, std::string::npos) << run.out;
    // Under the failure's own lines, before the next test's.
    EXPECT_LT(run.out.find("every way failed", failure), output);
    EXPECT_LT(output, run.out.find("TPrints.TestBreaksStreams")) << run.out;
    EXPECT_FALSE(Contains(run.out, "quiet test's line")) << run.out;
    EXPECT_EQ(run.err, "");
}

// The words of the event stream, tabs, line breaks, escape sequences, NUL and broken UTF-8
// are shown escaped, each line of the output on a line of its own.
TEST(CaptureProgram, WhatWouldBreakATerminalIsShownEscaped) {
    const TConsoleRun run = Output({"--brief"});
    EXPECT_TRUE(Contains(run.out, "      | end\\x095\n"
                                  "      | done\n"
                                  "      | stopped\n"
                                  "      | \\x09start\\x09TestQuiet\\x0d\n"
                                  "      | \\x1b[2J\\x1b]0;title\\x07nul\\x00here \\xff\\xfe "
                                  "caf\xC3\xA9\n"))
        << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find('\0'), std::string::npos);
}

TEST(CaptureProgram, CaptureNoLetsTheOutputThroughAsItComes) {
    const TConsoleRun run = Output({"--capture=no", "--brief"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "quiet test's line\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "through cout\n"));
    EXPECT_TRUE(Contains(run.err, "through stderr\n"));
    EXPECT_FALSE(Contains(run.out, "      Output:"));
}

// Without capture each test's lines are flushed as it ends, so that the next test's own
// output, written straight through, comes after them and not before (here through a pipe).
TEST(CaptureProgram, CaptureNoPutsEachTestsOutputBetweenItsNeighboursLines) {
    const TConsoleRun run = Output({"--capture=no"});
    const std::size_t quietLine = run.out.find("quiet test's line\n");
    const std::size_t quietPass = run.out.find("PASS  TPrints.TestQuiet");
    const std::size_t nextOwn = run.out.find("through descriptor 1\n");
    ASSERT_NE(quietLine, std::string::npos) << run.out;
    ASSERT_NE(quietPass, std::string::npos) << run.out;
    ASSERT_NE(nextOwn, std::string::npos) << run.out;
    EXPECT_LT(quietLine, quietPass) << run.out;
    EXPECT_LT(quietPass, nextOwn) << run.out;
}

long ChildrenPeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Three gigabytes from one test: the run ends, keeps the first and the last part with the
// count between, and its memory stays far below what was written.
TEST(CaptureProgram, ATestThatWritesGigabytesIsCappedAndTheRunGoesOn) {
    const TConsoleRun run =
        Output({"--test=TPrints.TestFloods"}, {{"OUTPUT_PROGRAM_MEGABYTES", "3072"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "      | [… 3.2 GB more not kept …]\n")) << run.out.size();
    EXPECT_TRUE(Contains(run.out, "      | the last line\n"));
    EXPECT_LT(ChildrenPeakKilobytes(), 100 * 1024);
}

// A child's output reaches the parent as one escaped event, whatever it holds, so the run
// at several densities reads every child whole and reports what each test wrote.
TEST(CaptureProgram, OutputNeverBreaksTheEventsOfARunAtSeveralDensities) {
    QTemporaryDir folder;
    const QString xml = folder.filePath("report.xml");
    const TConsoleRun run = Output({"--densities=96,120", "--xml=" + xml});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_FALSE(Contains(run.out, "problem")) << run.out;
    EXPECT_FALSE(Contains(run.err, "malformed")) << run.err;
    EXPECT_FALSE(Contains(run.out, "quiet test's line")); // a pass keeps quiet here too
    const std::string report = ReadAll(xml);
    std::vector<std::string> systemOuts;
    QXmlStreamReader reader(QByteArray::fromStdString(report));
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QStringLiteral("system-out")) {
            systemOuts.push_back(reader.readElementText().toStdString());
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // TestQuiet, TestEveryWay, TestBreaksStreams and TestFloods at each density.
    ASSERT_EQ(systemOuts.size(), 8u) << report;
    EXPECT_EQ(systemOuts[1], "through cout\nthrough printf\nthrough stderr\nthrough "
                             "descriptor 1\nfrom a child\nchild error\n");
    EXPECT_EQ(systemOuts[2].substr(0, 13), "end\\x095\ndone");

    // And under each density's failure in the matrix, as at one density.
    const std::size_t at120 = run.out.find("FAIL  TPrints.TestEveryWay at 120 dpi (");
    ASSERT_NE(at120, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(EveryWayOutput, at120), std::string::npos) << run.out;

    const TConsoleRun events = Output({"--densities=96,120", "--events"});
    int outputs = 0;
    for (const std::string& line : Lines(events.out)) {
        const bool known = line.starts_with("density\t") || line == "done" ||
                           line == "TestProgramConsole densities events 1";
        EXPECT_TRUE(known) << line;
        outputs += line.find("\toutput\t") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(outputs, 8);
}

// Read back by Python's json and by jq, and of the shape a GoogleTest program writes.
TEST(CaptureProgram, TheJsonReportHasGoogleTestsShapeForEveryReader) {
    QTemporaryDir folder;
    const QString ours = folder.filePath("ours.json");
    const QString theirs = folder.filePath("theirs.json");
    const TConsoleRun run = Output({"--json=" + ours});
    EXPECT_EQ(run.exitCode, 1);
    Tool(GTEST_SHAPE_PROGRAM, {"--gtest_output=json:" + theirs});
    const TConsoleRun shape = Tool("python3", {JSON_SHAPE_SCRIPT, ours, theirs});
    EXPECT_EQ(shape.exitCode, 0) << shape.out << shape.err;

    const TConsoleRun summary =
        Tool("jq", {"-r",
                    "[.tests, .failures, (.testsuites[0].testsuite[1].output | length > 0), "
                    ".testsuites[0].testsuite[0].result] | @tsv",
                    ours});
    EXPECT_EQ(summary.out, "4\t3\ttrue\tCOMPLETED\n") << summary.err;
}

// Every round in the one report, each round's suites its own; the tests --fail-fast left
// skipped in the round it stopped.
TEST(CaptureProgram, EachRoundAndTheTestsAStoppedRunLeftAreInTheJsonReport) {
    QTemporaryDir folder;
    const QString rounds = folder.filePath("rounds.json");
    EXPECT_EQ(Output({"--repeat=2", "--brief", "--json=" + rounds}).exitCode, 1);
    const TConsoleRun counts =
        Tool("jq", {"-r", "[.tests, (.testsuites | length), .testsuites[1].tests] | @tsv", rounds});
    EXPECT_EQ(counts.out, "8\t2\t4\n") << counts.err;

    const QString stopped = folder.filePath("stopped.json");
    EXPECT_EQ(Output({"--fail-fast", "--repeat=3", "--brief", "--json=" + stopped}).exitCode, 1);
    const TConsoleRun results =
        Tool("jq", {"-r", ".testsuites[].testsuite[] | [.name, .status, .result] | @tsv", stopped});
    EXPECT_EQ(results.out, "TestQuiet\tRUN\tCOMPLETED\n"
                           "TestEveryWay\tRUN\tCOMPLETED\n"
                           "TestBreaksStreams\tNOTRUN\tSKIPPED\n"
                           "TestFloods\tNOTRUN\tSKIPPED\n")
        << results.err;
}

// The program itself: its suite's failure at 96 as GoogleTest would write it, and every
// (density, test) pair of a run at two.
TEST(CaptureProgram, TheProgramsOwnJsonReportAtOneAndAtTwoDensities) {
    QTemporaryDir folder;
    const QString one = folder.filePath("one.json");
    EXPECT_EQ(Start({"--density=96", "--brief", "--json=" + one}).exitCode, 1);
    const TConsoleRun failure =
        Tool("jq", {"-r",
                    "[.tests, .failures, (.testsuites[0].testsuite[] | select(.failures) | .name, "
                    ".failures[0].failure)] | @tsv",
                    one});
    EXPECT_EQ(failure.out, "8\t1\tTestDsgnVsRtmPPI\tsuite/scalingTests.cpp:28\\nDesign time "
                           "PixelsPerInch not 96 DPI\n")
        << failure.err;
    const QString two = folder.filePath("two.json");
    EXPECT_EQ(Start({"--densities=96,120", "--json=" + two}).exitCode, 1);
    const TConsoleRun pairs = Tool(
        "jq", {"-r", "[.tests, .failures, ([.testsuites[].testsuite[]] | length)] | @tsv", two});
    EXPECT_EQ(pairs.out, "16\t1\t16\n") << pairs.err;
}

TEST(CaptureProgram, AtSeveralDensitiesEachPairIsAJsonEntry) {
    QTemporaryDir folder;
    const QString ours = folder.filePath("ours.json");
    const QString theirs = folder.filePath("theirs.json");
    const TConsoleRun run = Output({"--densities=96,144", "--json=" + ours});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    Tool(GTEST_SHAPE_PROGRAM, {"--gtest_output=json:" + theirs});
    const TConsoleRun shape = Tool("python3", {JSON_SHAPE_SCRIPT, ours, theirs});
    EXPECT_EQ(shape.exitCode, 0) << shape.out << shape.err;
    const TConsoleRun names = Tool(
        "jq",
        {"-r", ".testsuites[] | .testsuite[] | [.name, .density, (.output != null)] | @tsv", ours});
    EXPECT_EQ(names.out, "TestQuiet at 96 dpi\t96\ttrue\n"
                         "TestEveryWay at 96 dpi\t96\ttrue\n"
                         "TestBreaksStreams at 96 dpi\t96\ttrue\n"
                         "TestFloods at 96 dpi\t96\ttrue\n"
                         "TestQuiet at 144 dpi\t144\ttrue\n"
                         "TestEveryWay at 144 dpi\t144\ttrue\n"
                         "TestBreaksStreams at 144 dpi\t144\ttrue\n"
                         "TestFloods at 144 dpi\t144\ttrue\n")
        << names.err;
}

TEST(CaptureProgram, TheJsonListingHasGoogleTestsListShape) {
    QTemporaryDir folder;
    const QString ours = folder.filePath("ours.json");
    const QString theirs = folder.filePath("theirs.json");
    const TConsoleRun run = Output({"--list", "--json=" + ours});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "TPrints.TestQuiet\nTPrints.TestEveryWay\nTPrints.TestBreaksStreams\n"
                       "TPrints.TestFloods\n");
    Tool(GTEST_SHAPE_PROGRAM, {"--gtest_list_tests", "--gtest_output=json:" + theirs});
    const TConsoleRun shape = Tool("python3", {JSON_SHAPE_SCRIPT, ours, theirs});
    EXPECT_EQ(shape.exitCode, 0) << shape.out << shape.err;

    const QString pairs = folder.filePath("pairs.json");
    EXPECT_EQ(Output({"--list", "--densities=96,120", "--json=" + pairs}).exitCode, 0);
    const TConsoleRun names =
        Tool("jq", {"-r", "[.tests, .testsuites[1].name, .testsuites[1].testsuite[0].name] | @tsv",
                    pairs});
    EXPECT_EQ(names.out, "8\tTPrints at 120 dpi\tTestQuiet at 120 dpi\n") << names.err;
}

// One sentence, exit 2, nothing on standard output and no file left, at one density and at
// several.
TEST(CaptureProgram, BadUsesOfJsonAndCaptureAreOneSentenceAndLeaveNothing) {
    QTemporaryDir folder;
    const QString report = folder.filePath("report.json");
    const struct {
        QStringList arguments;
        std::string sentence;
    } cases[] = {
        {{"--capture=maybe"}, "--capture takes yes or no, not \"maybe\"."},
        {{"--capture"}, "--capture needs a value: write --capture=VALUE."},
        {{"--capture=no", "--events"},
         "--capture=no does not go with --events: standard output carries the events; run one "
         "density with --density to see the output as it comes."},
        {{"--json="}, "--json needs the path of the report to write."},
        {{"--json"}, "--json needs a value: write --json=VALUE."},
        {{"--json=" + report, "--xml=" + report},
         "--xml and --json both name " + report.toStdString() +
             "; give each report a file of its own."},
        {{"--json=/proc/self/report.json"},
         "Cannot write /proc/self/report.json: it is in the kernel's process file system "
         "(proc), which takes no files; choose a place you may write to."},
    };
    for (const auto& test : cases) {
        for (const QStringList& more :
             {QStringList{}, QStringList{"--densities=96,120"}, QStringList{"--list"}}) {
            const QStringList arguments = test.arguments + more;
            const std::string what = arguments.join(' ').toStdString();
            const TConsoleRun run = Output(arguments);
            EXPECT_EQ(run.exitCode, 2) << what;
            EXPECT_EQ(run.err, test.sentence + '\n') << what;
            EXPECT_EQ(run.out, "") << what;
            EXPECT_TRUE(QDir(folder.path()).isEmpty()) << what;
        }
    }
    const TConsoleRun several = Output({"--capture=no", "--densities=96,120"});
    EXPECT_EQ(several.exitCode, 2);
    EXPECT_EQ(several.err, "--capture=no does not go with --densities: standard output carries "
                           "the events; run one density with --density to see the output as "
                           "it comes.\n");
}

} // namespace
