// TestProgramConsole's run order and its stops, as a user starts it: --shuffle with the seed
// it prints (replayed exactly, the same at every density), --repeat's rounds and total,
// --fail-fast's tests left NOT RUN (and skipped in the report), --break-on-failure under a
// real debugger and under strace, colour only where it is asked for or a terminal reads it,
// and every bad value refused in one sentence before anything is written.

#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests a run printed a line for, in order (PASS, FAIL and ERROR lines).
std::vector<std::string> TestsRun(const std::string& out) {
    static const std::regex line(R"(^(PASS|FAIL|ERROR) +(.+) \([0-9]+\.[0-9]{3} ms\)$)");
    std::vector<std::string> tests;
    for (const std::string& text : Lines(out)) {
        std::smatch match;
        if (std::regex_search(text, match, line)) {
            tests.push_back(match[2]);
        }
    }
    return tests;
}

// The seeds the run said it shuffled with, in order.
std::vector<std::string> SeedsSaid(const std::string& out) {
    static const std::regex note(R"(NOTE  shuffled with --seed=([0-9]+))");
    std::vector<std::string> seeds;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), note); it != std::sregex_iterator();
         ++it) {
        seeds.push_back((*it)[1]);
    }
    return seeds;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// At 120 every test passes and no form is shown: the order is all that differs.
const QString allPass = "--density=120";

TEST(RunOrder, AShuffledRunReplayedWithItsPrintedSeedRunsTheSameOrder) {
    const TConsoleRun declared = Start({allPass});
    const std::vector<std::string> inOrder = TestsRun(declared.out);
    ASSERT_EQ(inOrder.size(), 8u) << declared.out;
    EXPECT_TRUE(SeedsSaid(declared.out).empty()) << "no seed without --shuffle";

    // No seed given: one from the clock, said before the first test.
    const TConsoleRun first = Start({allPass, "--shuffle"});
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::vector<std::string> seeds = SeedsSaid(first.out);
    ASSERT_EQ(seeds.size(), 1u) << first.out;
    EXPECT_TRUE(first.out.starts_with("NOTE  shuffled with --seed=" + seeds[0] + '\n'))
        << first.out;
    const int seed = std::stoi(seeds[0]);
    EXPECT_GE(seed, 1);
    EXPECT_LE(seed, 99999);
    EXPECT_EQ(Sorted(TestsRun(first.out)), Sorted(inOrder));

    const TConsoleRun replay =
        Start({allPass, "--shuffle", "--seed=" + QString::fromStdString(seeds[0])});
    EXPECT_EQ(TestsRun(replay.out), TestsRun(first.out)) << first.out << replay.out;
    EXPECT_EQ(SeedsSaid(replay.out), seeds);

    // --seed=0 asks for one from the clock too, as GoogleTest's does: never 0 itself.
    const std::vector<std::string> chosen =
        SeedsSaid(Start({allPass, "--shuffle", "--seed=0"}).out);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_NE(chosen[0], "0");
}

TEST(RunOrder, TwoSeedsGiveTwoOrdersOfTheProgramsTests) {
    const std::vector<std::string> inOrder = TestsRun(Start({allPass}).out);
    const TConsoleRun one = Start({allPass, "--shuffle", "--seed=1"});
    const TConsoleRun two = Start({allPass, "--shuffle", "--seed=2"});
    EXPECT_EQ(SeedsSaid(one.out), std::vector<std::string>{"1"});
    EXPECT_EQ(Sorted(TestsRun(one.out)), Sorted(inOrder));
    EXPECT_EQ(Sorted(TestsRun(two.out)), Sorted(inOrder));
    EXPECT_NE(TestsRun(one.out), TestsRun(two.out)) << one.out << two.out;
    EXPECT_NE(TestsRun(one.out), inOrder);
    // --list keeps the declaration order: it says what a run chooses, not its order.
    EXPECT_EQ(Lines(Start({"--list", "--shuffle", "--seed=1"}).out), inOrder);
}

// A program of ten suites: the suites change places, and each suite's tests stay together.
TEST(RunOrder, ShufflingMovesTheSuitesAndKeepsEachSuitesTestsTogether) {
    const TConsoleRun declared = StartProgram(ODD_NAMES_PROGRAM, {});
    const std::vector<std::string> inOrder = TestsRun(declared.out);
    ASSERT_EQ(inOrder.size(), 11u) << declared.out;
    std::set<std::string> firsts;
    for (const char* seed : {"--seed=1", "--seed=2", "--seed=3", "--seed=4"}) {
        const std::vector<std::string> order =
            TestsRun(StartProgram(ODD_NAMES_PROGRAM, {"--shuffle", seed}).out);
        EXPECT_EQ(Sorted(order), Sorted(inOrder)) << seed;
        firsts.insert(order.empty() ? "" : order.front());
        // TSigned<-1> holds two tests: one right after the other.
        const auto at = std::find_if(order.begin(), order.end(), [](const std::string& test) {
            return test.starts_with("TSigned<-1>.");
        });
        ASSERT_NE(at, order.end());
        ASSERT_NE(at + 1, order.end());
        EXPECT_TRUE((at + 1)->starts_with("TSigned<-1>.")) << seed;
    }
    EXPECT_GE(firsts.size(), 2u) << "the first suite is not always the same";
}

// With --densities every child gets the parent's seed: the same order at every density,
// the order of a run at one density with that seed.
TEST(RunOrder, EveryDensityRunsTheOrderOfTheSameSeed) {
    const std::vector<std::string> alone = TestsRun(Start({allPass, "--shuffle", "--seed=7"}).out);
    ASSERT_EQ(alone.size(), 8u);
    std::vector<std::string> names;
    for (const std::string& path : alone) {
        names.push_back(path.substr(path.rfind('.') + 1));
    }
    for (const bool seeded : {true, false}) {
        SCOPED_TRACE(seeded ? "--seed=7" : "a seed from the clock");
        QStringList arguments{"--densities=96,120,144", "--shuffle", "--events"};
        if (seeded) {
            arguments << "--seed=7";
        }
        const TConsoleRun run = Start(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err; // TestDsgnVsRtmPPI fails away from 120
        const std::vector<std::string> seeds = SeedsSaid(run.err);
        ASSERT_EQ(seeds.size(), 1u) << "said once, beside the events: " << run.err;
        EXPECT_TRUE(SeedsSaid(run.out).empty());
        std::map<std::string, std::vector<std::string>> started;
        for (const std::string& line : Lines(run.out)) {
            const std::vector<std::string> fields = [&] {
                std::vector<std::string> parts;
                std::size_t start = 0;
                for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
                     start = tab + 1) {
                    parts.push_back(line.substr(start, tab - start));
                }
                parts.push_back(line.substr(start));
                return parts;
            }();
            if (fields.size() == 4 && fields[0] == "density" && fields[2] == "start") {
                started[fields[1]].push_back(fields[3]);
            }
        }
        ASSERT_EQ(started.size(), 3u) << run.out;
        for (const auto& [density, order] : started) {
            EXPECT_EQ(order, started.begin()->second) << density;
        }
        if (seeded) {
            EXPECT_EQ(seeds[0], "7");
            EXPECT_EQ(started.begin()->second, names);
        }
    }
    // Without --events the seed comes first on standard output, before the matrix.
    const TConsoleRun matrix = Start({"--densities=96,120", "--shuffle", "--seed=7"});
    EXPECT_TRUE(matrix.out.starts_with("NOTE  shuffled with --seed=7\nTest ")) << matrix.out;
}

TEST(RunOrder, RepeatPrintsEachRoundWithItsSummaryAndTheTotal) {
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    const TConsoleRun run = Start({"--density=96", "--repeat=3", "--xml=" + report});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    std::vector<std::string> rounds;
    std::vector<std::string> summaries;
    for (const std::string& line : lines) {
        if (line.starts_with("Round ")) {
            rounds.push_back(line);
        }
        if (line.starts_with("FAILED: ") || line.starts_with("OK: ")) {
            summaries.push_back(line.substr(0, line.find(" (")));
        }
    }
    EXPECT_EQ(rounds, (std::vector<std::string>{"Round 1 of 3", "Round 2 of 3", "Round 3 of 3"}));
    EXPECT_EQ(summaries,
              std::vector<std::string>(3, "FAILED: 8 tests, 7 passed, 1 failure, 0 errors"));
    EXPECT_EQ(TestsRun(run.out).size(), 24u);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(
        "Total: FAILED: 24 tests in 3 rounds, 21 passed, 3 failures, 0 errors ("))
        << run.out;
    // The report holds every round.
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string xml = file.readAll().toStdString();
    EXPECT_TRUE(
        Contains(xml, "<testsuites name=\"TestProgramConsole\" tests=\"24\" failures=\"3\""))
        << xml;

    // Every round passing: exit 0; one round alone prints no rounds and no total.
    const TConsoleRun passing = Start({allPass, "--repeat=2"});
    EXPECT_EQ(passing.exitCode, 0);
    EXPECT_TRUE(Contains(passing.out, "\nTotal: OK: 16 tests in 2 rounds, 16 passed, 0 failures, "
                                      "0 errors ("))
        << passing.out;
    const TConsoleRun once = Start({allPass, "--repeat=1"});
    EXPECT_FALSE(Contains(once.out, "Round")) << once.out;
    EXPECT_FALSE(Contains(once.out, "Total")) << once.out;
}

// Each round of a shuffled run takes the next seed, said at its start: any round can be
// replayed alone. After 99999 comes 1.
TEST(RunOrder, EachShuffledRoundTakesTheNextSeed) {
    const TConsoleRun run = Start({allPass, "--repeat=3", "--shuffle", "--seed=99998"});
    EXPECT_EQ(SeedsSaid(run.out), (std::vector<std::string>{"99998", "99999", "1"})) << run.out;
    const std::vector<std::string> all = TestsRun(run.out);
    ASSERT_EQ(all.size(), 24u);
    const std::vector<std::string> third(all.begin() + 16, all.end());
    EXPECT_EQ(TestsRun(Start({allPass, "--shuffle", "--seed=1"}).out), third);
}

// The first test fails: the run stops before the next, and the rest are reported as not
// run, in the console lines, the summary and the report, never as passed.
TEST(RunOrder, FailFastLeavesTheRestNotRunInTheConsoleAndTheReport) {
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    // Without TestScaleValue, TestDsgnVsRtmPPI (which fails at 96) comes first.
    const TConsoleRun run =
        Start({"--density=96", "--fail-fast", "--filter=-*ScaleValue", "--xml=" + report});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(TestsRun(run.out), std::vector<std::string>{"TTestUnitAppl.TestDsgnVsRtmPPI"})
        << run.out;
    const std::vector<std::string> left{"TestChangeConstraints", "TestScaleLabel",
                                        "TestScaleEdit",         "TestScaleLabeledEdit",
                                        "TestScaleGroupBox",     "TestFuncScale"};
    std::string expected;
    for (const std::string& test : left) {
        expected += "NOT RUN TTestUnitAppl." + test + '\n';
    }
    EXPECT_TRUE(
        Contains(run.out, "at suite/scalingTests.cpp:28\n" + expected +
                              "FAILED: 7 tests, 0 passed, 1 failure, 0 errors, 6 not run ("))
        << run.out;
    EXPECT_FALSE(Contains(run.out, "NOTE  closed the modal form")) << "TestFuncScale ran";

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string xml = file.readAll().toStdString();
    EXPECT_TRUE(Contains(xml, "<testsuites name=\"TestProgramConsole\" tests=\"7\" failures=\"1\""))
        << xml;
    for (const std::string& test : left) {
        EXPECT_TRUE(Contains(xml, "<testcase name=\"" + test +
                                      "\" classname=\"TTestUnitAppl\" time=\"0.000\">\n"
                                      "      <skipped/>\n"))
            << test << '\n'
            << xml;
    }
    const std::vector<std::string> lines = Lines(xml);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "      <skipped/>"), 6) << xml;
}

TEST(RunOrder, FailFastStopsTheRoundsToComeAndLetsAPassingRunRunWhole) {
    const TConsoleRun run = Start({"--density=96", "--fail-fast", "--repeat=3"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(Contains(run.out, "Round 2")) << run.out;
    EXPECT_TRUE(Contains(run.out,
                         "NOTE  --fail-fast: rounds 2 to 3 not run\nTotal: FAILED: 8 tests "
                         "in 1 round, 1 passed, 1 failure, 0 errors, 6 not run ("))
        << run.out;

    const TConsoleRun passing = Start({allPass, "--fail-fast", "--repeat=2"});
    EXPECT_EQ(passing.exitCode, 0);
    EXPECT_FALSE(Contains(passing.out, "NOT RUN")) << passing.out;
    EXPECT_EQ(TestsRun(passing.out).size(), 16u);
}

// Each density's child stops at its own first failure: its rest NOT RUN in the matrix and
// skipped in the report, while a density that passes runs whole.
TEST(RunOrder, FailFastAtEveryDensity) {
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    const TConsoleRun run = Start({"--densities=96,120", "--fail-fast", "--xml=" + report});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "TTestUnitAppl.TestChangeConstraints  NOT RUN")) << run.out;
    EXPECT_TRUE(Contains(run.out, " 96 dpi: FAILED: 8 tests, 1 passed, 1 failure, 0 errors, 6 "
                                  "not run ("))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "120 dpi: OK: 8 tests, 8 passed, 0 failures, 0 errors ("))
        << run.out;
    EXPECT_FALSE(Contains(run.out, "ERROR")) << "a stopped child is no broken one: " << run.out;
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string xml = file.readAll().toStdString();
    EXPECT_TRUE(Contains(xml, "name=\"TestProgramConsole at 96 dpi\" tests=\"8\" failures=\"1\" "
                              "errors=\"0\""))
        << xml;
    EXPECT_TRUE(Contains(xml, "skipped=\"6\"")) << xml;
    const std::vector<std::string> lines = Lines(xml);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "      <skipped/>"), 6) << xml;
}

bool Coloured(const std::string& out) {
    return out.find('\x1b') != std::string::npos;
}

TEST(RunOrder, ColourOnlyWhereAskedForOrTheConventionsAllow) {
    const TConsoleRun always = Start({"--density=96", "--color=always"});
    EXPECT_TRUE(Contains(always.out, "\x1b[32mPASS\x1b[0m  TTestUnitAppl.TestScaleValue ("))
        << always.out;
    EXPECT_TRUE(Contains(always.out, "\x1b[31mFAIL\x1b[0m  TTestUnitAppl.TestDsgnVsRtmPPI ("));
    EXPECT_TRUE(Contains(always.out, "\n\x1b[31mFAILED:\x1b[0m 8 tests, 7 passed"));
    const TConsoleRun dim =
        Start({"--density=96", "--color=always", "--fail-fast", "--shuffle", "--seed=3"});
    EXPECT_TRUE(Contains(dim.out, "\x1b[2mNOTE  shuffled with --seed=3\x1b[0m\n")) << dim.out;
    EXPECT_TRUE(Contains(dim.out, "\x1b[2mNOT RUN\x1b[0m TTestUnitAppl.")) << dim.out;
    // At several densities the parent's lines are tinted alike (its matrix is not).
    const TConsoleRun several = Start({"--densities=96,144", "--brief", "--color=always"});
    EXPECT_TRUE(Contains(several.out, "\x1b[31mFAIL\x1b[0m  TTestUnitAppl.TestDsgnVsRtmPPI at 96"))
        << several.out;
    EXPECT_TRUE(Contains(several.out, "144 dpi: \x1b[31mFAILED:\x1b[0m 8 tests, 7 passed"));
    EXPECT_TRUE(Contains(several.out, "Total: \x1b[31mFAILED:\x1b[0m 16 tests at 2 densities"));
    EXPECT_FALSE(Coloured(Start({"--densities=96,144", "--brief"}).out));

    struct TCase {
        const char* description;
        QStringList arguments;
        std::map<QString, QString> variables;
        bool coloured;
    };
    const TCase cases[] = {
        {"no terminal", {}, {}, false},
        {"never", {"--color=never"}, {{"CLICOLOR_FORCE", "1"}}, false},
        {"CLICOLOR_FORCE", {}, {{"CLICOLOR_FORCE", "1"}}, true},
        {"CLICOLOR_FORCE=0", {}, {{"CLICOLOR_FORCE", "0"}}, false},
        {"NO_COLOR wins over CLICOLOR_FORCE",
         {},
         {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}},
         false},
        {"NO_COLOR empty", {}, {{"NO_COLOR", ""}, {"CLICOLOR_FORCE", "1"}}, true},
        {"always wins over NO_COLOR", {"--color=always"}, {{"NO_COLOR", "1"}}, true},
        {"always wins over TERM=dumb", {"--color=always"}, {{"TERM", "dumb"}}, true},
        {"the last --color", {"--color=always", "--color=auto"}, {}, false},
        {"events", {"--color=always", "--events"}, {}, false},
        {"events at densities", {"--color=always", "--events", "--densities=96"}, {}, false},
    };
    for (const TCase& test : cases) {
        const bool densities = test.arguments.contains("--densities=96");
        const TConsoleRun run =
            Start((densities ? QStringList() : QStringList{"--density=96"}) + test.arguments,
                  test.variables);
        EXPECT_EQ(run.exitCode, 1) << test.description << run.err;
        EXPECT_EQ(Coloured(run.out), test.coloured) << test.description << '\n' << run.out;
        EXPECT_FALSE(Coloured(run.err)) << test.description;
    }
}

// Run in a terminal of its own (util-linux's script gives it a pty): auto colours, unless
// NO_COLOR or TERM=dumb says otherwise.
TEST(RunOrder, AutoColoursATerminal) {
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty()) {
        GTEST_SKIP() << "no script (util-linux) to give the program a terminal";
    }
    const QString command =
        QString("'%1' --density=96 --filter='*Value:*Dsgn*'").arg(CONSOLE_PROGRAM);
    struct TCase {
        const char* description;
        QString arguments;
        std::map<QString, QString> variables;
        bool coloured;
    };
    const TCase cases[] = {
        {"auto", "", {{"TERM", "xterm"}}, true},
        {"NO_COLOR", "", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
        {"TERM=dumb", "", {{"TERM", "dumb"}}, false},
        {"never", " --color=never", {{"TERM", "xterm"}}, false},
    };
    for (const TCase& test : cases) {
        const TConsoleRun run =
            StartProgram(script, {"-qec", command + test.arguments, "/dev/null"}, test.variables);
        EXPECT_EQ(run.exitCode, 1) << test.description << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "TTestUnitAppl.TestScaleValue")) << run.out;
        EXPECT_EQ(Coloured(run.out), test.coloured) << test.description << '\n' << run.out;
    }
}

// Colour is added around text already escaped: a name holding an escape sequence reaches
// the terminal escaped, and every escape byte in the output is one of the printer's own.
TEST(RunOrder, ColourNeverLetsATestsTextThrough) {
    const TConsoleRun run = StartProgram(ODD_NAMES_PROGRAM, {"--color=always"});
    EXPECT_TRUE(Contains(run.out, "Ctrl\\x1b[0m.TestPasses")) << run.out;
    static const std::regex own("\x1b\\[(32|31|2|0)m");
    const std::string rest = std::regex_replace(run.out, own, "");
    EXPECT_FALSE(Coloured(rest)) << run.out;
    EXPECT_TRUE(Coloured(run.out));
}

// Under a debugger each failure stops the run with SIGTRAP where it is recorded; under a
// tracer that is none (strace), and without one, the run goes on as always.
TEST(RunOrder, BreakOnFailureStopsOnlyADebugger) {
    const TConsoleRun plain = Start({"--density=96", "--break-on-failure"});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(TestsRun(plain.out).size(), 8u) << plain.out;

    const QString strace = QStandardPaths::findExecutable("strace");
    if (!strace.isEmpty()) {
        const TConsoleRun traced = StartProgram(
            strace, {"-o", "/dev/null", CONSOLE_PROGRAM, "--density=96", "--break-on-failure"});
        EXPECT_EQ(traced.exitCode, 1) << traced.err;
        EXPECT_TRUE(Contains(traced.out, "FAILED: 8 tests, 7 passed, 1 failure")) << traced.out;
    }
    const QString gdb = QStandardPaths::findExecutable("gdb");
    if (gdb.isEmpty()) {
        GTEST_SKIP() << "no gdb";
    }
    const auto underGdb = [&](const QStringList& options) {
        return StartProgram(gdb, QStringList{"-batch", "-nx", "-ex", "run", "-ex", "bt", "--args",
                                             CONSOLE_PROGRAM, "--density=96"} +
                                     options);
    };
    const TConsoleRun debugged = underGdb({"--break-on-failure"});
    if (Contains(debugged.out + debugged.err, "ptrace") &&
        !Contains(debugged.out, "received signal")) {
        GTEST_SKIP() << "this system does not let gdb trace: " << debugged.err;
    }
    EXPECT_TRUE(Contains(debugged.out, "received signal SIGTRAP")) << debugged.out;
    // Stopped where the failure is recorded, not after the run: its summary never came. (A
    // build with line tables only names the frame without its class.)
    EXPECT_TRUE(Contains(debugged.out, "AddFailure (")) << debugged.out;
    EXPECT_FALSE(Contains(debugged.out, "FAILED: 8 tests")) << debugged.out;
    const TConsoleRun unasked = underGdb({});
    EXPECT_FALSE(Contains(unasked.out, "SIGTRAP")) << unasked.out;
    EXPECT_TRUE(Contains(unasked.out, "FAILED: 8 tests, 7 passed, 1 failure")) << unasked.out;
}

// Bad values: one sentence on standard error, exit 2, nothing on standard output and no
// report written.
TEST(RunOrder, BadValuesAreOneSentenceAndNothingWritten) {
    const struct {
        QStringList arguments;
        const char* sentence;
    } cases[] = {
        {{"--repeat=0"}, "--repeat needs a whole number of rounds from 1 to 10000, not \"0\"."},
        {{"--repeat=-3"}, "--repeat needs a whole number of rounds from 1 to 10000, not \"-3\"."},
        {{"--repeat=10001"},
         "--repeat needs a whole number of rounds from 1 to 10000, not \"10001\"."},
        {{"--repeat=99999999999999999999"},
         "--repeat needs a whole number of rounds from 1 to "
         "10000, not \"99999999999999999999\"."},
        {{"--repeat=2x"}, "--repeat needs a whole number of rounds from 1 to 10000, not \"2x\"."},
        {{"--repeat"}, "--repeat needs a value: write --repeat=VALUE."},
        {{"--shuffle", "--seed=abc"},
         "--seed needs a whole number from 0 to 99999 (0: one chosen from the clock), not "
         "\"abc\"."},
        {{"--shuffle", "--seed=100000"},
         "--seed needs a whole number from 0 to 99999 (0: one "
         "chosen from the clock), not \"100000\"."},
        {{"--shuffle", "--seed=-1"},
         "--seed needs a whole number from 0 to 99999 (0: one chosen from the clock), not \"-1\"."},
        {{"--seed=5"}, "--seed applies only to a run with --shuffle."},
        {{"--color=rainbow"}, "--color takes auto, always or never, not \"rainbow\"."},
        {{"--color="}, "--color takes auto, always or never, not \"\"."},
        {{"--repeat=2", "--events"},
         "--repeat does not go with --events: the event report holds "
         "one run."},
        {{"--densities=96,120", "--repeat=2"},
         "--repeat applies only to a run at one density; "
         "repeat the --densities run in a loop instead."},
        {{"--fail-fast=yes"}, "Unknown option \"--fail-fast=yes\"; --help lists the options."},
    };
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    for (const auto& test : cases) {
        const TConsoleRun run = Start(test.arguments + QStringList{"--xml=" + report});
        const std::string what = test.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << what;
        EXPECT_EQ(run.err, std::string(test.sentence) + '\n') << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_FALSE(QFile::exists(report)) << what;
    }
}

} // namespace
