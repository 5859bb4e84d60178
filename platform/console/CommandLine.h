#pragma once

// The console runner's command line and environment, read once before anything starts,
// so that bad usage ends the program at once with one sentence and exit code 2.

#include "platform/console/Sharding.h"
#include "platform/console/TestFilter.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

struct TOptions {
    bool Help = false;
    // --version: print the version only; it wins over every other option, even a bad one.
    bool Version = false;
    bool List = false;
    bool Brief = false;
    // The display density to run at (pixels per logical inch); none keeps the display's.
    std::optional<int> Density;
    // --filter, else TESTBRIDGE_TEST_ONLY (Bazel's --test_filter), else every test.
    TTestFilter Filter;
    // --test=NAME, repeatable: only the tests of exactly these paths (as --list prints
    // them), sorted; empty for no such choice. Each must name a test.
    std::vector<std::string> Tests;
    // Where to write the JUnit report: --xml, else XML_OUTPUT_FILE; empty for none.
    std::string XmlPath;
    // --json: the report in GoogleTest's JSON shape (of the list, with --list); empty for none.
    std::string JsonPath;
    // --capture: what each test writes to standard output and error (its own writes, Qt's
    // messages, its children's) kept with its outcome rather than shown as it comes.
    bool Capture = true;
    TShard Shard;
    // --forms, repeatable: form files (stored layouts, Qt Designer forms) and folders of them,
    // each file a test of the suite Forms; --forms-scaling: how a Qt Designer form meets the
    // run's density (the fonts grow, or Qt scales it all).
    std::vector<std::string> Forms;
    enum class TFormsScaling { Fonts, Qt };
    TFormsScaling FormsScaling = TFormsScaling::Fonts;
    // --densities: run once per density, each in a child process of this program; empty
    // for a run at one density.
    std::vector<int> Densities;
    // --jobs: at most this many children at once; 0 for the number of cores.
    int Jobs = 0;
    // --timeout: a child still running after this long is killed.
    std::optional<std::chrono::milliseconds> Timeout;
    // --events: the machine-readable report of the run (EventReport.h) on standard
    // output in place of the text; what a parent reads from its children, and with
    // --densities what the parent itself says (each child's events by density).
    bool Events = false;

    // --repeat: the run this many times, each round reported and then the total; exit 1
    // when any round failed.
    int Repeat = 1;
    // --shuffle: the tests in an order shuffled with Seed (--seed, else chosen from the
    // clock when the options are read, so that a parent gives its children the same);
    // each further round with the next seed. Said at the start of each round, to replay it.
    bool Shuffle = false;
    std::optional<std::uint32_t> Seed;
    // --fail-fast: the run ends before the next test once a test failed or raised an
    // error, rounds to come included; the tests not run are reported as such.
    bool FailFast = false;
    // --break-on-failure: each failure and error stops a debugger attached to the run.
    bool BreakOnFailure = false;
    // Whether the console lines are coloured: --color, else (auto) standard output is a
    // terminal, as NO_COLOR, CLICOLOR_FORCE and TERM allow; never with --events.
    bool Colour = false;

    // Pictures of the forms the tests close, and checks of their layout.
    enum class TLayoutChecks { Default, Off, Warn, Fail };
    std::string PicturesDir;        // --pictures: <Test>@<density>.png and its overlay
    std::string PicturesRecordDir;  // --pictures-record: reference pictures written here
    std::string PicturesCompareDir; // --pictures-compare: and compared with these
    bool PicturesCompareStrict = false;
    double PicturesTolerance = 0.1; // percent of a picture's pixels that may differ
    TLayoutChecks LayoutChecks = TLayoutChecks::Default;
    std::string HtmlPath; // --html: the report with the forms' pictures

    // Whether the run pictures forms: any picture option, the report, or layout checks.
    bool PicturesForms() const {
        return !PicturesDir.empty() || !PicturesRecordDir.empty() || !PicturesCompareDir.empty() ||
               !HtmlPath.empty() || LayoutChecks == TLayoutChecks::Warn ||
               LayoutChecks == TLayoutChecks::Fail;
    }
    // Layout checks run with pictures unless turned off.
    bool ChecksLayout() const { return PicturesForms() && LayoutChecks != TLayoutChecks::Off; }
};

// The seeds --seed takes, as GoogleTest's --gtest_random_seed: 0 chooses one from the
// clock; every seed chosen or said is from 1 to MaxSeed.
inline constexpr std::uint32_t MaxSeed = 99999;
// The most rounds --repeat takes.
inline constexpr int MaxRepeat = 10000;
// The seed after `seed`, for the next round of a shuffled run: 1 again after MaxSeed.
std::uint32_t NextSeed(std::uint32_t seed);

// Reads the arguments after the program name. Raises EUsageError with one sentence.
// `outputIsTerminal` says whether standard output is a terminal, for --color=auto.
TOptions ParseCommandLine(std::span<const std::string_view> arguments,
                          const TEnvironment& environment, bool outputIsTerminal = false);

// ParseCommandLine over the process's own environment, for a program's main: bad usage is
// said on `err` in its one sentence (escaped for the terminal, see SayProblem) and gives
// nothing (the program then exits with 2).
std::optional<TOptions> ReadCommandLine(std::span<const std::string_view> arguments,
                                        std::ostream& err);

// Writes one problem sentence and a line break on `err`, with whatever of the user's or a
// test's text it quotes escaped for the terminal.
void SayProblem(std::ostream& err, std::string_view sentence);

// The text --help prints; `program` is the executable's name.
std::string UsageText(std::string_view program);

} // namespace TextTestRunner
