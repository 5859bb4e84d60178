#include "platform/console/CommandLine.h"

#include "platform/console/DensityList.h"
#include "platform/console/TerminalText.h"
#include "platform/system/DensityRange.h"
#include "platform/system/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <unistd.h>

namespace TextTestRunner {

namespace {

int ReadDensity(std::string_view text) {
    const std::optional<int> density = sys::NumberFrom<int>(text);
    if (!density || *density < sys::MinPixelsPerInch || *density > sys::MaxPixelsPerInch) {
        throw EUsageError("--density needs a whole number of pixels per inch from " +
                          std::to_string(sys::MinPixelsPerInch) + " to " +
                          std::to_string(sys::MaxPixelsPerInch) + ", not \"" + std::string(text) +
                          "\".");
    }
    return *density;
}

// The value of "--name=value", or nothing when `argument` is another option. A value
// option given without '=' is refused, so that "--xml out.xml" does not run silently
// without a report.
std::optional<std::string_view> ValueOf(std::string_view argument, std::string_view name) {
    if (!argument.starts_with(name)) {
        return std::nullopt;
    }
    const std::string_view rest = argument.substr(name.size());
    if (rest.empty()) {
        throw EUsageError(std::string(name) + " needs a value: write " + std::string(name) +
                          "=VALUE.");
    }
    if (rest.front() != '=') {
        return std::nullopt;
    }
    return rest.substr(1);
}

double ReadTolerance(std::string_view text) {
    const std::optional<double> percent = sys::NumberFrom<double>(text);
    // Written so that NaN, which compares false with everything, is refused too.
    if (!percent || !(*percent >= 0 && *percent <= 100)) {
        throw EUsageError("--pictures-tolerance needs a share of pixels in percent, from 0 to "
                          "100, not \"" +
                          std::string(text) + "\".");
    }
    return *percent;
}

std::string ReadFolder(std::string_view text, std::string_view option) {
    if (text.empty()) {
        throw EUsageError(std::string(option) + " needs the path of a folder.");
    }
    return std::string(text);
}

int ReadRepeat(std::string_view text) {
    const std::optional<int> rounds = sys::NumberFrom<int>(text);
    if (!rounds || *rounds < 1 || *rounds > MaxRepeat) {
        throw EUsageError("--repeat needs a whole number of rounds from 1 to " +
                          std::to_string(MaxRepeat) + ", not \"" + std::string(text) + "\".");
    }
    return *rounds;
}

std::uint32_t ReadSeed(std::string_view text) {
    const std::optional<std::uint32_t> seed = sys::NumberFrom<std::uint32_t>(text);
    if (!seed || *seed > MaxSeed) {
        throw EUsageError("--seed needs a whole number from 0 to " + std::to_string(MaxSeed) +
                          " (0: one chosen from the clock), not \"" + std::string(text) + "\".");
    }
    return *seed;
}

// As GoogleTest chooses one: the clock's milliseconds, 1 to MaxSeed.
std::uint32_t SeedFromClock() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.count()) % MaxSeed) + 1;
}

enum class TColourChoice { Auto, Always, Never };

// --color=auto as the conventions users set have it: NO_COLOR (set, not empty) turns colour
// off and wins, CLICOLOR_FORCE (not 0) turns it on without a terminal, TERM=dumb off.
bool ColourWanted(TColourChoice choice, const TEnvironment& environment, bool terminal) {
    if (choice != TColourChoice::Auto) {
        return choice == TColourChoice::Always;
    }
    const auto set = [&](const char* name) {
        const char* value = environment(name);
        return value != nullptr && *value != '\0' ? std::string_view(value) : std::string_view();
    };
    if (!set("NO_COLOR").empty()) {
        return false;
    }
    if (const std::string_view force = set("CLICOLOR_FORCE"); !force.empty() && force != "0") {
        return true;
    }
    return terminal && set("TERM") != "dumb";
}

// The options of a run at several densities that make no sense together or alone.
void CheckDensityOptions(const TOptions& options) {
    if (options.Densities.empty()) {
        const char* alone = options.Jobs > 0 ? "--jobs" : options.Timeout ? "--timeout" : nullptr;
        if (alone != nullptr) {
            throw EUsageError(std::string(alone) + " applies only to a run with --densities=LIST.");
        }
        return;
    }
    if (options.Density) {
        throw EUsageError("--densities and --density exclude each other: give the one density "
                          "as --densities=N or drop --density.");
    }
    if (options.Repeat > 1) {
        // A child reports one run; rounds at several densities would need its report to
        // carry them.
        throw EUsageError("--repeat applies only to a run at one density; repeat the "
                          "--densities run in a loop instead.");
    }
}

} // namespace

std::uint32_t NextSeed(std::uint32_t seed) {
    return seed >= MaxSeed ? 1 : seed + 1;
}

TOptions ParseCommandLine(std::span<const std::string_view> arguments,
                          const TEnvironment& environment, bool outputIsTerminal) {
    TOptions options;
    // Whoever asks for the version wants only that, whatever else the line holds.
    for (const std::string_view argument : arguments) {
        if (argument == "--version") {
            options.Version = true;
            return options;
        }
    }
    std::optional<std::string> xml;
    bool filtered = false;
    TColourChoice colour = TColourChoice::Auto;
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            options.Help = true;
        } else if (argument == "--list") {
            options.List = true;
        } else if (argument == "--brief") {
            options.Brief = true;
        } else if (const auto filter = ValueOf(argument, "--filter")) {
            options.Filter = TTestFilter::Parse(*filter);
            filtered = true;
        } else if (const auto name = ValueOf(argument, "--test")) {
            if (name->empty()) {
                throw EUsageError("--test needs the path of a test, as --list prints it.");
            }
            options.Tests.push_back(FromTerminalText(*name));
        } else if (const auto path = ValueOf(argument, "--xml")) {
            if (path->empty()) {
                throw EUsageError("--xml needs the path of the report to write.");
            }
            xml = std::string(*path);
        } else if (const auto density = ValueOf(argument, "--density")) {
            options.Density = ReadDensity(*density);
        } else if (argument == "--pictures-compare-strict") {
            options.PicturesCompareStrict = true;
        } else if (const auto folder = ValueOf(argument, "--pictures-record")) {
            options.PicturesRecordDir = ReadFolder(*folder, "--pictures-record");
        } else if (const auto compare = ValueOf(argument, "--pictures-compare")) {
            options.PicturesCompareDir = ReadFolder(*compare, "--pictures-compare");
        } else if (const auto tolerance = ValueOf(argument, "--pictures-tolerance")) {
            options.PicturesTolerance = ReadTolerance(*tolerance);
        } else if (const auto pictures = ValueOf(argument, "--pictures")) {
            options.PicturesDir = ReadFolder(*pictures, "--pictures");
        } else if (const auto checks = ValueOf(argument, "--layout-checks")) {
            if (*checks == "off") {
                options.LayoutChecks = TOptions::TLayoutChecks::Off;
            } else if (*checks == "warn") {
                options.LayoutChecks = TOptions::TLayoutChecks::Warn;
            } else if (*checks == "fail") {
                options.LayoutChecks = TOptions::TLayoutChecks::Fail;
            } else {
                throw EUsageError("--layout-checks takes off, warn or fail, not \"" +
                                  std::string(*checks) + "\".");
            }
        } else if (const auto html = ValueOf(argument, "--html")) {
            if (html->empty()) {
                throw EUsageError("--html needs the path of the report to write.");
            }
            options.HtmlPath = std::string(*html);
        } else if (const auto densities = ValueOf(argument, "--densities")) {
            options.Densities = ParseDensityList(*densities);
        } else if (const auto jobs = ValueOf(argument, "--jobs")) {
            options.Jobs = ParseJobs(*jobs);
        } else if (const auto timeout = ValueOf(argument, "--timeout")) {
            options.Timeout = ParseTimeout(*timeout);
        } else if (argument == "--events") {
            options.Events = true;
        } else if (const auto repeat = ValueOf(argument, "--repeat")) {
            options.Repeat = ReadRepeat(*repeat);
        } else if (argument == "--shuffle") {
            options.Shuffle = true;
        } else if (const auto seed = ValueOf(argument, "--seed")) {
            options.Seed = ReadSeed(*seed);
        } else if (argument == "--fail-fast") {
            options.FailFast = true;
        } else if (argument == "--break-on-failure") {
            options.BreakOnFailure = true;
        } else if (const auto choice = ValueOf(argument, "--color")) {
            if (*choice == "auto") {
                colour = TColourChoice::Auto;
            } else if (*choice == "always") {
                colour = TColourChoice::Always;
            } else if (*choice == "never") {
                colour = TColourChoice::Never;
            } else {
                throw EUsageError("--color takes auto, always or never, not \"" +
                                  std::string(*choice) + "\".");
            }
        } else {
            throw EUsageError("Unknown option \"" + std::string(argument) +
                              "\"; --help lists the options.");
        }
    }
    std::sort(options.Tests.begin(), options.Tests.end());
    options.Tests.erase(std::unique(options.Tests.begin(), options.Tests.end()),
                        options.Tests.end());
    // Bazel's --test_filter, read as GoogleTest reads it: a filter in the same syntax that
    // --filter overrides; set but empty means every test.
    if (const char* bridge = environment("TESTBRIDGE_TEST_ONLY");
        !filtered && bridge != nullptr && *bridge != '\0') {
        try {
            options.Filter = TTestFilter::Parse(bridge);
        } catch (const EUsageError& problem) {
            std::string sentence = problem.what();
            sentence[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[0])));
            throw EUsageError("In TESTBRIDGE_TEST_ONLY (Bazel's --test_filter), " + sentence);
        }
    }
    if (options.PicturesCompareStrict && options.PicturesCompareDir.empty()) {
        throw EUsageError("--pictures-compare-strict needs --pictures-compare=DIR.");
    }
    CheckDensityOptions(options);
    if (options.Repeat > 1 && options.Events) {
        throw EUsageError("--repeat does not go with --events: the event report holds one run.");
    }
    if (options.Seed && !options.Shuffle) {
        throw EUsageError("--seed applies only to a run with --shuffle.");
    }
    if (options.Shuffle && (!options.Seed || *options.Seed == 0)) {
        options.Seed = SeedFromClock();
    }
    options.Colour = !options.Events && ColourWanted(colour, environment, outputIsTerminal);
    if (xml) {
        options.XmlPath = *xml;
    } else if (const char* output = environment("XML_OUTPUT_FILE"); output && *output) {
        options.XmlPath = output;
    }
    options.Shard = ShardFromEnvironment(environment);
    return options;
}

std::string UsageText(std::string_view program) {
    const std::string name(program);
    return "Usage: " + name +
           " [options]\n"
           "Runs the program's tests without a window and reports each on standard output.\n"
           "\n"
           "  --list            print the path of each test that would run, one per line\n"
           "  --filter=FILTER   run only the tests whose paths match FILTER, GoogleTest's\n"
           "                    syntax: patterns with * and ?, separated by ':', and after a\n"
           "                    '-' the patterns to leave out (\"TTestUnitAppl.*-*Scale*\");\n"
           "                    default: $TESTBRIDGE_TEST_ONLY (Bazel's --test_filter)\n"
           "  --test=PATH       run the test of exactly this path, as --list prints it (any\n"
           "                    characters); repeat it for more tests; with --filter, a test\n"
           "                    must satisfy both\n"
           "  --brief           print only failures, errors and the summary\n"
           "  --xml=PATH        write a JUnit XML report to PATH (default: $XML_OUTPUT_FILE)\n"
           "  --density=N       run at N pixels per inch (24 to 2400) instead of the display's\n"
           "                    density\n"
           "  --pictures=DIR    write a picture of each form a test closes to\n"
           "                    DIR/<Test>@<density>.png, and its overlay of bounds and size\n"
           "                    constraints to <Test>@<density>.overlay.png\n"
           "  --layout-checks=off|warn|fail\n"
           "                    check each pictured form for clipped text, overlapping\n"
           "                    controls, controls outside their parent and sizes outside\n"
           "                    their constraints: WARN lines (the default with pictures), or\n"
           "                    a failure of the test\n"
           "  --pictures-record=DIR   store the pictures in DIR as references\n"
           "  --pictures-compare=DIR  compare each picture with its reference in DIR; a\n"
           "                    difference beyond the tolerance fails the test\n"
           "  --pictures-tolerance=PERCENT  share of pixels that may differ (default 0.1)\n"
           "  --pictures-compare-strict     a missing reference fails the test too\n"
           "  --html=FILE       write one self-contained HTML report: outcomes, failures and\n"
           "                    each form's pictures (with --densities: every density in one\n"
           "                    report, each form's densities side by side)\n"
           "  --densities=LIST  run at each density of LIST (\"96,120,144,192\", each 24 to\n"
           "                    2400), each in a child process, and print a matrix of the\n"
           "                    outcomes; --xml then writes one testsuite per density\n"
           "  --jobs=N          with --densities: at most N child processes at once\n"
           "                    (default: the number of cores)\n"
           "  --timeout=SECONDS with --densities: a density still running after SECONDS is\n"
           "                    killed, and its unfinished tests count as errors\n"
           "  --events          print the run as machine-readable events, not as text (with\n"
           "                    --densities: each child's events as they come, by density)\n"
           "  --repeat=N        run the tests N times (1 to 10000), each round with its\n"
           "                    summary, then the total; at one density only\n"
           "  --shuffle         run the suites, and the tests within each, in a random order,\n"
           "                    said at the start as the seed that replays it\n"
           "  --seed=N          with --shuffle: the order of seed N (1 to 99999; 0 or none:\n"
           "                    one from the clock); each further round takes the next seed\n"
           "  --fail-fast       stop before the next test once one failed or raised an error\n"
           "                    (rounds to come too); the rest are reported NOT RUN\n"
           "  --break-on-failure  stop an attached debugger (gdb, lldb) at each failure and\n"
           "                    error; nothing happens without one, or under strace\n"
           "  --color=auto|always|never  PASS in green, FAIL and ERROR in red, NOT RUN and\n"
           "                    notes dim: auto when standard output is a terminal, unless\n"
           "                    NO_COLOR is set or TERM=dumb (CLICOLOR_FORCE=1 forces it)\n"
           "  --help            print this text\n"
           "  --version         print the program's version (and the commit it was built\n"
           "                    from) and nothing else\n"
           "\n"
           "Sharding: TEST_TOTAL_SHARDS and TEST_SHARD_INDEX (or GTEST_TOTAL_SHARDS and\n"
           "GTEST_SHARD_INDEX) run every TOTAL-th test from INDEX on, in declaration order;\n"
           "TEST_SHARD_STATUS_FILE is touched when set. With --densities the (density, test)\n"
           "pairs are split this way, density by density.\n"
           "Qt's offscreen platform is used unless QT_QPA_PLATFORM says otherwise.\n"
           "\n"
           "Exit code: 0 all tests passed, 1 a test failed or raised an error, 2 bad usage or\n"
           "the program could not start.\n";
}

std::optional<TOptions> ReadCommandLine(std::span<const std::string_view> arguments,
                                        std::ostream& err) {
    try {
        return ParseCommandLine(
            arguments, [](const char* name) -> const char* { return std::getenv(name); },
            ::isatty(STDOUT_FILENO) == 1);
    } catch (const EUsageError& problem) {
        SayProblem(err, problem.what());
        return std::nullopt;
    }
}

void SayProblem(std::ostream& err, std::string_view sentence) {
    err << TerminalText(sentence) << '\n';
}

} // namespace TextTestRunner
