// TestProgramConsole as CI starts it: the program's suite at 96 and 120 with the modal form
// closed unattended, the exit codes, the report (also through XML_OUTPUT_FILE), sharding
// under both sets of variables, and bad input refused before anything is written.

#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <random>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using TResult = TConsoleRun;

// Puts a backslash before each character that has a meaning in a regular expression, so that the
// text matches itself alone: "1.2" becomes "1\.2", where a bare dot would accept "1x2" too. Other
// characters pass through unchanged.
std::string EscapedForRegex(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// Exit code 1 stands for a run that took place and had a failing test; refused input gives 2, as
// the tests of bad input below expect.
TEST(ConsoleProgram, At96OnlyTheDensityCheckFailsAndTheShownFormIsClosed) {
    const TResult run = Start({"--density=96"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "FAIL  TTestUnitAppl.TestDsgnVsRtmPPI (")) << run.out;
    // The expected text stops at the colon after the file name, so the check holds when the
    // failing statement moves to another line.
    EXPECT_TRUE(Contains(run.out, "      TestFramework::ETestFailure: Design time PixelsPerInch "
                                  "not 96 DPI\n      at suite/scalingTests.cpp:"))
        << run.out;
    // The note and the PASS line are matched as one text, which ties the closing of the form to
    // TestFuncScale: a note printed under another test would not match.
    EXPECT_TRUE(Contains(run.out, "NOTE  closed the modal form TtestForm once it had been shown "
                                  "and painted\nPASS  TTestUnitAppl.TestFuncScale ("))
        << run.out;
    // The leading line break makes the summary start a line of its own; the open bracket ends the
    // match before the duration, which differs from run to run.
    EXPECT_TRUE(Contains(run.out, "\nFAILED: 8 tests, 7 passed, 1 failure, 0 errors (")) << run.out;
}

TEST(ConsoleProgram, At120EveryTestPassesWithNoFormShown) {
    const TResult run = Start({"--density=120"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(Contains(run.out, "NOTE")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\nOK: 8 tests, 8 passed, 0 failures, 0 errors (")) << run.out;
    // Eight PASS lines and the summary. A layout warning or a note that reached the console here
    // would make it more.
    EXPECT_EQ(Lines(run.out).size(), 9u) << run.out;
}

// Qt's scale variables, which desktops such as KDE Plasma set, fold into the density, and
// --density wins over all of them: the run's outcome and its words name the density it ran at.
TEST(ConsoleProgram, RunsAtTheDensityItsSourcesGive) {
    struct TCase {
        QStringList Arguments;
        std::map<QString, QString> Variables;
        int ExitCode;
        const char* Shows;
        bool SaysIgnored = false; // a NOTE before the run names what was passed over
    };
    // The suite passes at its design density of 120, so exit code 0 tells that the sources came to
    // 120: 60 × 2, 240 × 0.5, or 1.25 over a base of 96. The cases that fail name the density
    // instead: 96 × 1.5 gives "not 144 DPI", and --density=240 beside a factor of 2 must still say
    // 240, neither doubled nor halved.
    const TCase cases[] = {
        {{"--density=120"}, {{"QT_SCREEN_SCALE_FACTORS", "2"}}, 0, "OK: 8 tests, 8 passed"},
        {{"--density=120"}, {{"QT_SCALE_FACTOR", "2"}, {"QT_FONT_DPI", "60"}}, 0, "OK: 8 tests"},
        {{"--density=240"}, {{"QT_SCREEN_SCALE_FACTORS", "2"}}, 1, "not 240 DPI"},
        {{}, {{"QT_SCALE_FACTOR", "2"}, {"QT_FONT_DPI", "60"}}, 0, "OK: 8 tests, 8 passed"},
        {{}, {{"QT_SCREEN_SCALE_FACTORS", "0.5"}, {"QT_FONT_DPI", "240"}}, 0, "OK: 8 tests"},
        {{}, {{"QT_SCALE_FACTOR", "1.5"}, {"QT_FONT_DPI", "96"}}, 1, "not 144 DPI"},
        // Values that cannot be believed give way to the density that can.
        {{}, {{"QT_SCALE_FACTOR", "-2"}, {"QT_FONT_DPI", "120"}}, 0, "OK: 8 tests", true},
        {{}, {{"QT_SCREEN_SCALE_FACTORS", "nope"}, {"QT_FONT_DPI", "120"}}, 0, "OK: 8 tests", true},
        {{}, {{"QT_FONT_DPI", "10000"}, {"QT_SCALE_FACTOR", "1.25"}}, 0, "OK: 8 tests", true},
    };
    for (const TCase& test : cases) {
        // Spells the case as a shell command, variables first, so that a failure can be repeated
        // by hand from its trace.
        std::string line;
        for (const auto& [name, value] : test.Variables) {
            line += name.toStdString() + "=" + value.toStdString() + " ";
        }
        line += test.Arguments.join(' ').toStdString();
        SCOPED_TRACE(line);
        const TResult run = Start(test.Arguments, test.Variables);
        EXPECT_EQ(run.exitCode, test.ExitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, test.Shows)) << run.out;
        // What was passed over is said once, before the run.
        EXPECT_EQ(Contains(run.out, "NOTE  Ignored "), test.SaysIgnored) << run.out;
    }
}

// Each density of a run at several runs at that density, whatever the variables say.
TEST(ConsoleProgram, EachDensityOfARunAtSeveralIgnoresQtsScaleVariables) {
    const TResult run =
        Start({"--densities=96,120", "--brief"}, {{"QT_SCREEN_SCALE_FACTORS", "2"}});
    // The run as a whole fails because its part at 96 fails the density check; the part at 120
    // passes.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "not 96 DPI")) << run.out;
    // 48 and 60 are 96 and 120 divided by the factor of 2 in the environment. Either one in a
    // message would mean that the variable had reached a density's own run.
    EXPECT_FALSE(Contains(run.out, "not 48 DPI")) << run.out;
    EXPECT_FALSE(Contains(run.out, "not 60 DPI")) << run.out;
}

TEST(ConsoleProgram, BriefAndFilterTogether) {
    // A colon separates the patterns and a test is chosen when one of them matches: the first
    // picks TestDsgnVsRtmPPI, the second TestScaleValue. One fails at 96 and one passes, so the
    // run shows what --brief leaves out: the passing test adds no line to the four counted below.
    const TResult run = Start({"--density=96", "--brief", "--filter=*Dsgn*:*ScaleValue"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.out).size(), 4u) << run.out; // FAIL, its class and message, place, summary
    EXPECT_TRUE(Contains(run.out, "FAILED: 2 tests, 1 passed, 1 failure, 0 errors (")) << run.out;
}

TEST(ConsoleProgram, HelpAndList) {
    const TResult help = Start({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.out, "Usage: TestProgramConsole [options]")) << help.out;

    const TResult list = Start({"--list"});
    EXPECT_EQ(list.exitCode, 0);
    // One line per test and no summary; the tests on sharding and filtering rely on this when they
    // take the lines as names.
    EXPECT_EQ(Lines(list.out).size(), 8u);
    // The list keeps the order of PUBLISHED_TESTS, where TestScaleValue stands first.
    EXPECT_EQ(Lines(list.out).front(), "TTestUnitAppl.TestScaleValue");
}

// The version line and nothing else, even beside bad options, a report path or shard
// variables that would otherwise be refused.
TEST(ConsoleProgram, VersionIsTheVersionOnly) {
    QTemporaryDir folder;
    const QString report = "--xml=" + folder.filePath("report.xml");
    // The part in brackets may be missing, and ", modified" within it too: " (commit 0a1b2c3,
    // modified)" and no bracket at all both match. The version itself is escaped because it
    // contains characters such as dots that the expression would otherwise read as its own.
    const std::regex versionLine("TestProgramConsole " + EscapedForRegex(PROJECT_VERSION_TEXT) +
                                 "( \\(commit [0-9a-f]{7,40}(, modified)?\\))?\n");
    const std::vector<QStringList> lines = {{"--version"},
                                            {"--density=120", "--version", report},
                                            {"--frobnicate", "--version"},
                                            {"--version", "--density=high", "--help"}};
    for (const QStringList& line : lines) {
        SCOPED_TRACE(line.join(' ').toStdString());
        // A shard total without an index is refused with exit code 2 in an ordinary run, as the
        // test of bad input shows; beside --version it must not matter.
        const TResult run = Start(line, {{"TEST_TOTAL_SHARDS", "2"}});
        EXPECT_EQ(run.exitCode, 0);
        // regex_match needs the whole output to fit, so one more line before or after the version
        // fails the check.
        EXPECT_TRUE(std::regex_match(run.out, versionLine)) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // One of the command lines names a report in this folder; asking for the version must not
    // create it.
    EXPECT_TRUE(
        QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The union of N shards is --list, each test exactly once, under both sets of variables.
TEST(ConsoleProgram, ShardsTogetherRunEveryListedTestOnce) {
    // The list is taken without shard variables, so it holds the whole suite to compare the shards
    // with.
    const std::vector<std::string> listed = Lines(Start({"--list"}).out);
    QTemporaryDir folder;
    for (const char* prefix : {"TEST_", "GTEST_"}) {
        // With 8 tests over 11 shards at least three shards have nothing to run. They must still
        // exit with 0 and write their status file.
        for (int total : {1, 3, 11}) { // 11: more shards than tests
            std::map<std::string, int> runs;
            for (int index = 0; index < total; ++index) {
                const QString status = folder.filePath(QString("status-%1").arg(index));
                // The density is 120 because every test passes there, so counting PASS lines
                // counts the tests that ran. The status file's variable keeps its TEST_ name under
                // both prefixes; only the total and the index change theirs.
                const TResult run = Start(
                    {"--density=120"}, {{QString(prefix) + "TOTAL_SHARDS", QString::number(total)},
                                        {QString(prefix) + "SHARD_INDEX", QString::number(index)},
                                        {"TEST_SHARD_STATUS_FILE", status}});
                EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
                EXPECT_TRUE(QFile::exists(status)) << "status file of shard " << index;
                // The next total uses the same file names again, from status-0 on. A file left
                // here would make that shard's check succeed even if it wrote nothing.
                QFile::remove(status);
                for (const std::string& line : Lines(run.out)) {
                    if (line.starts_with("PASS  ")) {
                        // Cuts the name out from between the six characters of "PASS  " and the
                        // bracket of the duration. In "PASS  TTestUnitAppl.TestScaleValue (0.012
                        // ms)" the bracket's blank is at 34, so 34 - 6 = 28 characters are taken
                        // from position 6.
                        ++runs[line.substr(6, line.find(" (") - 6)];
                    }
                }
            }
            // This must come before the loop below, whose runs[test] adds a missing name with a
            // count of 0 and so changes the size. Equal sizes together with a count of 1 for each
            // listed name also rule out a test that ran without being listed.
            ASSERT_EQ(runs.size(), listed.size()) << prefix << " over " << total;
            for (const std::string& test : listed) {
                EXPECT_EQ(runs[test], 1) << test << ", " << prefix << " over " << total;
            }
        }
    }
}

// Bazel's --test_filter arrives as TESTBRIDGE_TEST_ONLY and chooses as --filter does, with
// the shards splitting what it chose.
TEST(ConsoleProgram, BazelsTestFilterChoosesTogetherWithSharding) {
    // What follows the minus sign is taken away from what the first part chose. Six names contain
    // "Scale"; TestScaleEdit and TestScaleLabeledEdit end in "Edit" and drop out, which leaves the
    // four expected below.
    const std::map<QString, QString> bridge = {{"TESTBRIDGE_TEST_ONLY", "*Scale*-*Edit"}};
    const std::vector<std::string> filtered = Lines(Start({"--list"}, bridge).out);
    EXPECT_EQ(filtered, Lines(Start({"--list", "--filter=*Scale*-*Edit"}).out));
    ASSERT_EQ(filtered.size(), 4u);
    EXPECT_EQ(Lines(Start({"--list", "--filter=*Value"}, bridge).out),
              std::vector<std::string>{"TTestUnitAppl.TestScaleValue"})
        << "--filter wins";
    std::vector<std::string> ran;
    for (const char* index : {"0", "1"}) {
        std::map<QString, QString> variables = bridge;
        variables["TEST_TOTAL_SHARDS"] = "2";
        variables["TEST_SHARD_INDEX"] = index;
        for (const std::string& line : Lines(Start({"--density=120"}, variables).out)) {
            if (line.starts_with("PASS  ")) {
                ran.push_back(line.substr(6, line.find(" (") - 6));
            }
        }
    }
    // The shards ran one after the other, so their names do not come in the order of the list.
    // Both sides are sorted before they are compared; a test that ran in both shards would stay in
    // twice and fail the comparison.
    std::sort(ran.begin(), ran.end());
    std::vector<std::string> expected = filtered;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ran, expected);
}

// Qt sets the C locale from the environment; the numbers a run writes must not follow it.
TEST(ConsoleProgram, NumbersAreTheSameUnderADecimalCommaLocale) {
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    const TResult run = Start({"--density=96", "--xml=" + report},
                              {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Wants a point and exactly three decimals, anchored at both ends of the line: "(0.012 ms)"
    // fits, "(0,012 ms)" does not.
    const std::regex line(R"(^(PASS  |FAIL  ).* \([0-9]+\.[0-9]{3} ms\)$)");
    int lines = 0;
    for (const std::string& text : Lines(run.out)) {
        lines += std::regex_match(text, line) ? 1 : 0;
    }
    // Passing and failing tests are counted alike, so the failure at 96 does not lower the number.
    EXPECT_EQ(lines, 8) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(0 errors \([0-9]+\.[0-9]{3} s\)\n$)")))
        << run.out;
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string xml = file.readAll().toStdString();
    EXPECT_TRUE(std::regex_search(xml, std::regex(R"(time="[0-9]+\.[0-9]{3}")"))) << xml;
    // The class [^"]* cannot pass the closing quote, so a comma is looked for inside the value of
    // a time attribute and not in the text after it.
    EXPECT_FALSE(std::regex_search(xml, std::regex(R"(time="[^"]*,)"))) << xml;
}

// Any test name reaches the program intact through --test, as ctest passes it.
TEST(ConsoleProgram, TestRunsExactlyTheNamedTests) {
    // The option may be repeated, and the names add up.
    const TResult run = Start({"--density=120", "--test=TTestUnitAppl.TestScaleValue",
                               "--test=TTestUnitAppl.TestScaleLabel"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "OK: 2 tests, 2 passed")) << run.out;
    // A name that no test has is refused as bad input with exit code 2, instead of passing as a
    // run of no tests.
    const TResult missing = Start({"--density=120", "--test=TTestUnitAppl.TestGone"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
}

// What the program echoes of its arguments reaches the terminal escaped.
TEST(ConsoleProgram, EchoedArgumentsAreEscaped) {
    // The argument holds a real escape byte and a real bell byte. The expected message has doubled
    // backslashes in the source, so it wants the visible characters \x1b and \x07 in their place.
    const TResult run = Start({"--colour=\x1b[31mred\x07"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
              "Unknown option \"--colour=\\x1b[31mred\\x07\"; --help lists the options.\n");
}

// Counts the start tags of the given name, at whatever depth. The reader's atEnd() also turns true
// at an error, so the loop ends on broken XML as well; the caller then gets the count up to that
// point and must look at wellFormed, which each call sets anew.
int CountElements(const QByteArray& xml, const QString& name, bool* wellFormed) {
    QXmlStreamReader reader(xml);
    int count = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            ++count;
        }
    }
    *wellFormed = !reader.hasError();
    return count;
}

TEST(ConsoleProgram, WritesTheReportGivenOrNamedByXmlOutputFile) {
    QTemporaryDir folder;
    const QString given = folder.filePath("given.xml");
    const QString bazel = folder.filePath("bazel.xml");
    EXPECT_EQ(Start({"--density=96", "--xml=" + given}).exitCode, 1);
    EXPECT_EQ(Start({"--density=96"}, {{"XML_OUTPUT_FILE", bazel}}).exitCode, 1);
    for (const QString& path : {given, bazel}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray xml = file.readAll();
        bool wellFormed = false;
        // Failing tests are entries like the passing ones, so the count of test cases stays 8 with
        // one failure among them.
        EXPECT_EQ(CountElements(xml, "testcase", &wellFormed), 8);
        EXPECT_EQ(CountElements(xml, "failure", &wellFormed), 1);
        EXPECT_TRUE(wellFormed) << xml.toStdString();
        EXPECT_TRUE(xml.contains("message=\"Design time PixelsPerInch not 96 DPI\"")) << xml.data();
    }
    // Hidden files are counted too, since a temporary file may have a name that starts with a dot.
    // The two expected are the reports themselves.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left";
}

// README's own example names a folder that does not exist yet; /dev/stdout is the console.
TEST(ConsoleProgram, TheReportMakesItsFoldersOrFollowsTheConsoleLines) {
    QTemporaryDir folder;
    const QString nested = folder.filePath("reports/TestProgram.xml");
    EXPECT_EQ(Start({"--density=120", "--xml=" + nested}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(nested));

    const TResult run = Start({"--density=120", "--brief", "--xml=/dev/stdout"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Splits the output where the XML begins: the console's lines stand before it, and what
    // follows must parse as a document to its end, so a console line printed after the report
    // would break it.
    const std::size_t report = run.out.find("<?xml");
    ASSERT_NE(report, std::string::npos) << run.out;
    // At 120 nothing fails, and --brief leaves out the passing tests, so the summary is the first
    // line.
    EXPECT_TRUE(run.out.substr(0, report).starts_with("OK: 8 tests")) << run.out;
    bool wellFormed = false;
    EXPECT_EQ(
        CountElements(QByteArray::fromStdString(run.out.substr(report)), "testcase", &wellFormed),
        8);
    EXPECT_TRUE(wellFormed) << run.out;
}

// Each test's output is kept while it runs, through the descriptors too: a report written to
// standard output must come after the capture ended, or it would be kept (and lost) instead.
TEST(ConsoleProgram, EveryReportToStandardOutputFollowsTheConsoleLines) {
    const struct {
        const char* option;
        const char* begins;
    } reports[] = {{"--xml=/dev/stdout", "<?xml"},
                   {"--json=/dev/stdout", "{"},
                   {"--html=/dev/stdout", "<!DOCTYPE html>"}};
    for (const auto& report : reports) {
        SCOPED_TRACE(report.option);
        const TResult run = Start({"--density=120", "--brief", report.option});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::size_t summary = run.out.find("OK: 8 tests");
        // The search starts at the summary, so a report printed before it is not found and fails
        // the check. Should the summary itself be missing, this search finds nothing either, and
        // the assertion on the summary speaks first.
        const std::size_t begins = run.out.find(report.begins, summary);
        ASSERT_NE(summary, std::string::npos) << run.out;
        EXPECT_NE(begins, std::string::npos) << run.out.substr(0, 400);
    }
}

// A listing's JSON to standard output comes after the list, at one density and at several.
TEST(ConsoleProgram, AListingsJsonToStandardOutputFollowsTheList) {
    for (const char* densities : {"--density=120", "--densities=96,120"}) {
        SCOPED_TRACE(densities);
        const TResult run = Start({"--list", densities, "--json=/dev/stdout"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Takes the last place where the suite's last test ends a line, so that a list with names
        // for more than one density is covered to its end.
        const std::size_t lastName = run.out.rfind("TTestUnitAppl.TestFuncScale\n");
        // The first brace in the whole output: if it lies after the last listed name, no part of
        // the JSON came before or between the names.
        const std::size_t json = run.out.find('{');
        ASSERT_NE(lastName, std::string::npos) << run.out;
        EXPECT_NE(json, std::string::npos) << run.out;
        EXPECT_GT(json, lastName) << run.out;
    }
}

// Starts the program with its output discarded and the environment Start gives it.
pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<std::string> variables;
    for (const QString& variable : ConsoleEnvironment().toStringList()) {
        variables.push_back(variable.toStdString());
    }
    std::vector<std::string> words = {CONSOLE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Pointers are taken only now that both lists of strings are complete. Adding a string later
    // could move the others, and short strings keep their characters inside themselves, so the
    // pointers would dangle. The strings must also live until the process is spawned.
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    // posix_spawn gets no lengths; a null pointer ends each array.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // An EXPECT, because the fatal ASSERT macros return without a value and do not compile in a
    // function that returns one. If the start fails, the id normally stays -1, which the caller's
    // own assertion rejects.
    EXPECT_EQ(::posix_spawn(&child, CONSOLE_PROGRAM, &actions, nullptr, argv.data(), envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Ctrl+C, or CI's SIGTERM, at any moment of a run: the process ends by that signal (the shell
// says 130 or 143) and leaves the report whole or not at all, never a temporary file.
TEST(ConsoleProgram, AnInterruptedRunEndsByItsSignalAndLeavesNoTemporaryFile) {
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    // A fixed seed gives the same series of delays each time the test runs, so a failure is easier
    // to meet again.
    std::mt19937 random(14);
    for (const int signal : {SIGINT, SIGTERM}) {
        for (int round = 0; round < 6; ++round) {
            const pid_t child = Spawn({"--density=96", "--xml=" + report.toStdString()});
            ASSERT_GT(child, 0);
            // Delays from 0 to 400 ms spread the signal over the program's start, its tests and
            // its report, or past its end. A child that has already ended keeps its process id
            // until waitpid collects it, so the signal cannot reach a different process.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
            ::kill(child, signal);
            int status = 0;
            // Besides the status, this makes sure that the process is gone before the folder is
            // looked at, so no file can still appear or be renamed.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), signal);
            } else {
                // A run that beat the signal ends with 1, since the density check fails at 96.
                EXPECT_EQ(WEXITSTATUS(status), 1) << "ran to its end before the signal";
            }
            const QStringList left =
                QDir(folder.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_TRUE(left.isEmpty() || left == QStringList{"report.xml"})
                << left.join(' ').toStdString();
            if (QFile file(report); file.open(QIODevice::ReadOnly)) {
                // The closing tag of the root element is the last thing in a report, so its
                // presence at the very end shows that the file was not cut off.
                EXPECT_TRUE(file.readAll().endsWith("</testsuites>\n"));
                // The next round must start with an empty folder, or this round's report would be
                // taken for its own.
                file.remove();
            }
        }
    }
}

TEST(ConsoleProgram, BadInputIsOneSentenceAndExitCode2WithNothingWritten) {
    QTemporaryDir folder;
    const QString report = "--xml=" + folder.filePath("report.xml");
    struct Case {
        QStringList arguments;
        std::map<QString, QString> variables;
    };
    // Most cases also name a report that could be written, so that one made before the refusal
    // would show in the folder. "A::B" has an empty pattern between its colons, /proc/version is a
    // file and cannot hold a report, and the folder's own path is no file. Of two shards the
    // indexes are 0 and 1, so 2 is one too many, and a total without an index says too little.
    const std::vector<Case> cases = {
        {{"--verbose", report}, {}},
        {{"--filter=A::B", report}, {}},
        {{"--filter=", report}, {}},
        {{"--xml=/proc/version/report.xml"}, {}},
        {{"--xml=" + folder.path()}, {}},
        {{"--density=0", report}, {}},
        {{"--density=-120", report}, {}},
        {{"--density=high", report}, {}},
        {{"--density=20000", report}, {}},
        {{report}, {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}}},
        {{report}, {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "-1"}}},
        {{report}, {{"TEST_TOTAL_SHARDS", "2"}}},
    };
    for (const Case& c : cases) {
        const TResult run = Start(c.arguments, c.variables);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // One line that ends with a full stop stands for the one sentence; the wording is left
        // open here.
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with(".\n")) << run.err;
        EXPECT_TRUE(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
