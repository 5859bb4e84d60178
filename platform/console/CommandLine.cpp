/*
 * Turns the program's arguments and some environment variables into one TOptions, or into an
 * EUsageError whose sentence is meant for the user. ParseCommandLine sends each argument through
 * OptionTable, whose entries convert the value and store it by way of a TParseState. The
 * combination checks, the colour, the XML path and the shard follow once the whole line is read,
 * because the options they depend on may stand in any order. ReadCommandLine supplies the real
 * environment and terminal, prints a usage error and returns nothing in its place. The usage text
 * is written by hand apart from the table, so a new option or a changed limit has to be entered in
 * both.
 */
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

// Text that is no whole number and a number out of range get the same message; both limits
// themselves are accepted. The usage text spells the range out as 24 to 2400, so a change to the
// constants has to be carried there.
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

// The value is a percentage, not a fraction: 0.1 stands for one pixel in a thousand, so 20 pixels
// of a picture of 200 by 100. Both 0 and 100 are accepted.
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

// Refuses an empty value alone, as "--pictures=" gives it; whether the folder exists is not looked
// at here. The option's name is passed in because three options share this reader and the message
// has to name the one that was typed.
std::string ReadFolder(std::string_view text, std::string_view option) {
    if (text.empty()) {
        throw EUsageError(std::string(option) + " needs the path of a folder.");
    }
    return std::string(text);
}

// A value of 1 is accepted and equals an ordinary run: the later checks object to --repeat only
// above 1, so "--repeat=1" may stand beside --densities or --events.
int ReadRepeat(std::string_view text) {
    const std::optional<int> rounds = sys::NumberFrom<int>(text);
    if (!rounds || *rounds < 1 || *rounds > MaxRepeat) {
        throw EUsageError("--repeat needs a whole number of rounds from 1 to " +
                          std::to_string(MaxRepeat) + ", not \"" + std::string(text) + "\".");
    }
    return *rounds;
}

// Lets 0 through although it is no seed to shuffle with: it asks for one from the clock, and
// CheckCombinations replaces it once the whole line is read.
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
    // The remainder runs from 0 to MaxSeed - 1, and adding one moves it to 1 to MaxSeed, so the
    // result cannot be 0, which would mean "choose one" again. With a limit of 99999, a clock at
    // 200000 ms leaves 2 and gives seed 3.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.count()) % MaxSeed) + 1;
}

enum class TColourChoice { Auto, Always, Never };

// --color=auto as the conventions users set have it: NO_COLOR (set, not empty) turns colour
// off and wins, CLICOLOR_FORCE (not 0) turns it on without a terminal, TERM=dumb off.
bool ColourWanted(TColourChoice choice, const TEnvironment& environment, bool terminal) {
    // An explicit always or never is final: neither the variables nor the terminal are consulted.
    if (choice != TColourChoice::Auto) {
        return choice == TColourChoice::Always;
    }
    // Gives an empty view for a variable that is unset as well as for one set to nothing, so the
    // tests below need not tell the two apart. The view borrows the environment's own string and
    // is used at once, not kept.
    const auto set = [&](const char* name) {
        const char* value = environment(name);
        return value != nullptr && *value != '\0' ? std::string_view(value) : std::string_view();
    };
    if (!set("NO_COLOR").empty()) {
        return false;
    }
    // CLICOLOR_FORCE=0 does not turn colour off; it falls through to the terminal test as if
    // unset. Any other value returns before TERM is read, so forcing wins over TERM=dumb.
    if (const std::string_view force = set("CLICOLOR_FORCE"); !force.empty() && force != "0") {
        return true;
    }
    // With TERM unset the view is empty and so differs from "dumb": a terminal then still gets
    // colour.
    return terminal && set("TERM") != "dumb";
}

// The options of a run at several densities that make no sense together or alone.
void CheckDensityOptions(const TOptions& options) {
    // Jobs above 0 is the sign that --jobs was given. With both --jobs and --timeout on the line
    // the message names --jobs alone, and --timeout is reported on the next try.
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

// Steps over 0 when it wraps, because 0 means a seed from the clock: with a limit of 99999, seed
// 99998 is followed by 99999, and that by 1. As each further round takes the next seed, the order
// of the third round of --seed=7 is the one --seed=9 gives.
std::uint32_t NextSeed(std::uint32_t seed) {
    return seed >= MaxSeed ? 1 : seed + 1;
}

namespace {

// What one command line sets beyond TOptions itself, until every option is read.
struct TParseState {
    // A reference, so the table's functions write straight into the TOptions that ParseCommandLine
    // returns. ParseCommandLine fills this struct by position, so the order of the fields matters.
    TOptions& Options;
    // Kept apart from the options so that an absent --xml can be told from a given one;
    // XML_OUTPUT_FILE counts only in the first case.
    std::optional<std::string> Xml;
    // Set by --filter whatever its patterns are, so that the filter of the environment is read
    // only when the option is absent.
    bool Filtered = false;
    TColourChoice Colour = TColourChoice::Auto;
};

// One option: a flag (no value) or one that takes "=VALUE". Found by its whole name, so
// that no option's name being the start of another's matters.
struct TOptionEntry {
    // Includes the leading dashes, since it is compared with the argument's text up to the '='.
    std::string_view Name;
    bool TakesValue;
    // A plain function pointer, which lambdas without captures convert to; that lets the table be
    // constexpr and is why the state comes in as a parameter. A flag receives an empty value.
    void (*Read)(TParseState& state, std::string_view value);
};

// Like ReadFolder, this refuses just the empty path; the report's file is not opened or tested
// while the line is read.
std::string ReadReportPath(std::string_view text, std::string_view option) {
    if (text.empty()) {
        throw EUsageError(std::string(option) + " needs the path of the report to write.");
    }
    return std::string(text);
}

// The words are matched exactly, in lower case: "Warn" or "off " with a space is refused rather
// than taken for the nearest choice. The other readers of fixed words below do the same.
TOptions::TLayoutChecks ReadLayoutChecks(std::string_view text) {
    if (text == "off") {
        return TOptions::TLayoutChecks::Off;
    }
    if (text == "warn") {
        return TOptions::TLayoutChecks::Warn;
    }
    if (text == "fail") {
        return TOptions::TLayoutChecks::Fail;
    }
    throw EUsageError("--layout-checks takes off, warn or fail, not \"" + std::string(text) +
                      "\".");
}

// Records the wish without deciding: auto is settled by ColourWanted after the last argument, when
// it is also known whether --events rules colour out.
TColourChoice ReadColour(std::string_view text) {
    if (text == "auto") {
        return TColourChoice::Auto;
    }
    if (text == "always") {
        return TColourChoice::Always;
    }
    if (text == "never") {
        return TColourChoice::Never;
    }
    throw EUsageError("--color takes auto, always or never, not \"" + std::string(text) + "\".");
}

TOptions::TFormsScaling ReadFormsScaling(std::string_view text) {
    if (text == "fonts") {
        return TOptions::TFormsScaling::Fonts;
    }
    if (text == "qt") {
        return TOptions::TFormsScaling::Qt;
    }
    throw EUsageError("--forms-scaling takes fonts or qt, not \"" + std::string(text) + "\".");
}

// Takes these two words and no other spelling of a truth value, so "--capture=true" or
// "--capture=0" is an error.
bool ReadCapture(std::string_view text) {
    if (text == "yes") {
        return true;
    }
    if (text == "no") {
        return false;
    }
    throw EUsageError("--capture takes yes or no, not \"" + std::string(text) + "\".");
}

using TState = TParseState;
// The order of the entries has no effect as long as their names differ. An option given twice
// keeps its last value, so "--density=96 --density=120" runs at 120; --test and --forms add to a
// list instead.
constexpr TOptionEntry OptionTable[] = {
    {"--help", false,
     [](TState& s, std::string_view) {
         // Unlike --version, this does not stop the reading: a wrong argument or combination
         // elsewhere on the line is still reported as an error.
         s.Options.Help = true;
     }},
    {"-h", false,
     [](TState& s, std::string_view) {
         s.Options.Help = true;
     }},
    {"--list", false,
     [](TState& s, std::string_view) {
         s.Options.List = true;
     }},
    {"--brief", false,
     [](TState& s, std::string_view) {
         s.Options.Brief = true;
     }},
    {"--filter", true,
     [](TState& s, std::string_view v) {
         s.Options.Filter = TTestFilter::Parse(v);
         s.Filtered = true;
     }},
    {"--test", true,
     [](TState& s, std::string_view v) {
         if (v.empty()) {
             throw EUsageError("--test needs the path of a test, as --list prints it.");
         }
         // The path arrives in the form --list prints, so it is turned back by FromTerminalText
         // before it is stored; otherwise a path that is printed differently from its real name
         // would not match. Repeated paths are dropped later, in ParseCommandLine.
         s.Options.Tests.push_back(FromTerminalText(v));
     }},
    {"--xml", true,
     [](TState& s, std::string_view v) {
         s.Xml = ReadReportPath(v, "--xml");
     }},
    {"--json", true,
     [](TState& s, std::string_view v) {
         s.Options.JsonPath = ReadReportPath(v, "--json");
     }},
    {"--html", true,
     [](TState& s, std::string_view v) {
         s.Options.HtmlPath = ReadReportPath(v, "--html");
     }},
    {"--density", true,
     [](TState& s, std::string_view v) {
         s.Options.Density = ReadDensity(v);
     }},
    {"--pictures-compare-strict", false,
     [](TState& s, std::string_view) {
         s.Options.PicturesCompareStrict = true;
     }},
    {"--pictures-record", true,
     [](TState& s, std::string_view v) {
         s.Options.PicturesRecordDir = ReadFolder(v, "--pictures-record");
     }},
    {"--pictures-compare", true,
     [](TState& s, std::string_view v) {
         s.Options.PicturesCompareDir = ReadFolder(v, "--pictures-compare");
     }},
    {"--pictures-tolerance", true,
     [](TState& s, std::string_view v) {
         s.Options.PicturesTolerance = ReadTolerance(v);
     }},
    {"--pictures", true,
     [](TState& s, std::string_view v) {
         s.Options.PicturesDir = ReadFolder(v, "--pictures");
     }},
    {"--layout-checks", true,
     [](TState& s, std::string_view v) {
         s.Options.LayoutChecks = ReadLayoutChecks(v);
     }},
    {"--densities", true,
     [](TState& s, std::string_view v) {
         s.Options.Densities = ParseDensityList(v);
     }},
    {"--jobs", true,
     [](TState& s, std::string_view v) {
         s.Options.Jobs = ParseJobs(v);
     }},
    {"--timeout", true,
     [](TState& s, std::string_view v) {
         s.Options.Timeout = ParseTimeout(v);
     }},
    {"--events", false,
     [](TState& s, std::string_view) {
         s.Options.Events = true;
     }},
    {"--repeat", true,
     [](TState& s, std::string_view v) {
         s.Options.Repeat = ReadRepeat(v);
     }},
    {"--shuffle", false,
     [](TState& s, std::string_view) {
         s.Options.Shuffle = true;
     }},
    {"--seed", true,
     [](TState& s, std::string_view v) {
         s.Options.Seed = ReadSeed(v);
     }},
    {"--fail-fast", false,
     [](TState& s, std::string_view) {
         s.Options.FailFast = true;
     }},
    {"--break-on-failure", false,
     [](TState& s, std::string_view) {
         s.Options.BreakOnFailure = true;
     }},
    {"--color", true,
     [](TState& s, std::string_view v) {
         s.Colour = ReadColour(v);
     }},
    {"--forms", true,
     [](TState& s, std::string_view v) {
         if (v.empty()) {
             throw EUsageError("--forms needs the path of a form file or of a folder of them.");
         }
         // Forms keep the order of the line, and a path given twice stays in the list twice,
         // unlike those of --test.
         s.Options.Forms.emplace_back(v);
     }},
    {"--forms-scaling", true,
     [](TState& s, std::string_view v) {
         s.Options.FormsScaling = ReadFormsScaling(v);
     }},
    {"--capture", true,
     [](TState& s, std::string_view v) {
         s.Options.Capture = ReadCapture(v);
     }},
};

// Reads one argument through the table: "--name" for a flag, "--name=VALUE" for the others.
// A value option given without '=' is refused, so that "--xml out.xml" does not run
// silently without a report.
void ReadArgument(TParseState& state, std::string_view argument) {
    // Cuts at the first '=' so that a value may hold more of them: "--filter=a=b" has the name
    // "--filter" and the value "a=b". Without one, find returns npos and the whole argument is the
    // name; a bare word such as "out.xml" therefore ends up as an unknown option.
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    for (const TOptionEntry& entry : OptionTable) {
        if (entry.Name != name) {
            continue;
        }
        // Looks for a missing '=' only. "--xml=" passes with an empty value, and the entry's own
        // reader decides whether that is acceptable.
        if (entry.TakesValue && equals == std::string_view::npos) {
            throw EUsageError(std::string(name) + " needs a value: write " + std::string(name) +
                              "=VALUE.");
        }
        if (!entry.TakesValue && equals != std::string_view::npos) {
            break; // a flag with a value is no option of ours
        }
        // The value is a view into the argument, so an entry has to copy what it keeps.
        entry.Read(state, equals == std::string_view::npos ? std::string_view()
                                                           : argument.substr(equals + 1));
        return;
    }
    throw EUsageError("Unknown option \"" + std::string(argument) +
                      "\"; --help lists the options.");
}

// Bazel's --test_filter, read as GoogleTest reads it: a filter in the same syntax that
// --filter overrides; set but empty means every test.
void ReadBazelFilter(TOptions& options, const TEnvironment& environment) {
    const char* bridge = environment("TESTBRIDGE_TEST_ONLY");
    if (bridge == nullptr || *bridge == '\0') {
        return;
    }
    // The user may not have typed this filter on the command line, so its error is raised again
    // with the variable named in front. The first letter is made small because the sentence now
    // continues another; the cast to unsigned char is needed since tolower is undefined for
    // negative characters.
    try {
        options.Filter = TTestFilter::Parse(bridge);
    } catch (const EUsageError& problem) {
        std::string sentence = problem.what();
        sentence[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[0])));
        throw EUsageError("In TESTBRIDGE_TEST_ONLY (Bazel's --test_filter), " + sentence);
    }
}

// The options that need or exclude others, once all are read.
void CheckCombinations(TOptions& options) {
    // The checks throw at the first conflict, so a line with several shows them one at a time. The
    // options are taken by non-const reference because the last step also fills in the seed.
    if (options.PicturesCompareStrict && options.PicturesCompareDir.empty()) {
        throw EUsageError("--pictures-compare-strict needs --pictures-compare=DIR.");
    }
    CheckDensityOptions(options);
    // A --repeat above 1 with --densities has already been refused by CheckDensityOptions, so this
    // concerns a run at one density.
    if (options.Repeat > 1 && options.Events) {
        throw EUsageError("--repeat does not go with --events: the event report holds one run.");
    }
    // A test's bytes let through would land among the events, which a child's standard
    // output carries.
    if (!options.Capture && (options.Events || !options.Densities.empty())) {
        throw EUsageError(std::string("--capture=no does not go with ") +
                          (options.Events ? "--events" : "--densities") +
                          ": standard output carries the events; run one density with --density "
                          "to see the output as it comes.");
    }
    // Comes before the seed is chosen below, and refuses "--seed=0" without --shuffle as well,
    // since a given 0 still counts as given.
    if (options.Seed && !options.Shuffle) {
        throw EUsageError("--seed applies only to a run with --shuffle.");
    }
    // After this step a shuffled run has a seed that is not 0, and a run without --shuffle has
    // none. Fixing the seed here, not at the shuffle, is what lets the run announce the number
    // that replays it.
    if (options.Shuffle && (!options.Seed || *options.Seed == 0)) {
        options.Seed = SeedFromClock();
    }
}

} // namespace

// Expects the arguments without the program's name, which would be refused as an unknown option.
// The environment and the terminal's state are passed in, so the result depends on the parameters
// alone, apart from a seed drawn from the clock. Throws EUsageError for a line it cannot accept.
TOptions ParseCommandLine(std::span<const std::string_view> arguments,
                          const TEnvironment& environment, bool outputIsTerminal) {
    TOptions options;
    // Whoever asks for the version wants only that, whatever else the line holds.
    for (const std::string_view argument : arguments) {
        // --version is not in OptionTable, so "--version=1" passes this loop and is refused as
        // unknown. The early return also skips the environment and the combination checks, leaving
        // the other options at their defaults.
        if (argument == "--version") {
            options.Version = true;
            return options;
        }
    }
    TParseState state{options, std::nullopt, false, TColourChoice::Auto};
    for (const std::string_view argument : arguments) {
        ReadArgument(state, argument);
    }
    // std::unique removes only neighbours that are equal, hence the sort: b, a, b becomes a, b, b
    // and then a, b. The order in which the tests were named is lost by this.
    std::sort(options.Tests.begin(), options.Tests.end());
    options.Tests.erase(std::unique(options.Tests.begin(), options.Tests.end()),
                        options.Tests.end());
    // With --filter given, the variable is not even parsed, so a malformed filter in the
    // environment cannot stop such a run.
    if (!state.Filtered) {
        ReadBazelFilter(options, environment);
    }
    CheckCombinations(options);
    // --events wins even over --color=always, because escape sequences would end up among the
    // machine-readable lines.
    options.Colour = !options.Events && ColourWanted(state.Colour, environment, outputIsTerminal);
    // The option comes before the variable. An empty XML_OUTPUT_FILE counts as unset, whereas an
    // empty "--xml=" has already been refused.
    if (state.Xml) {
        options.XmlPath = *state.Xml;
    } else if (const char* output = environment("XML_OUTPUT_FILE"); output && *output) {
        options.XmlPath = output;
    }
    // Sharding has no option of its own; the environment is its one source.
    options.Shard = ShardFromEnvironment(environment);
    return options;
}

namespace {

// The options that choose tests, report and picture them: the first half of the usage text.
std::string UsageOfChoiceAndReports() {
    // Ranges and defaults are literals here, such as 24 to 2400 and the tolerance of 0.1, and do
    // not follow the constants by themselves. Descriptions begin after twenty characters, and
    // their further lines are indented by as many spaces; an option too long for that either runs
    // on or has a line to itself.
    return "  --list            print the path of each test that would run, one per line\n"
           "  --filter=FILTER   run only the tests whose paths match FILTER, GoogleTest's\n"
           "                    syntax: patterns with * and ?, separated by ':', and after a\n"
           "                    '-' the patterns to leave out (\"TTestUnitAppl.*-*Scale*\");\n"
           "                    default: $TESTBRIDGE_TEST_ONLY (Bazel's --test_filter)\n"
           "  --test=PATH       run the test of exactly this path, as --list prints it (any\n"
           "                    characters); repeat it for more tests; with --filter, a test\n"
           "                    must satisfy both\n"
           "  --brief           print only failures, errors and the summary\n"
           "  --xml=PATH        write a JUnit XML report to PATH (default: $XML_OUTPUT_FILE)\n"
           "  --json=PATH       write a JSON report in GoogleTest's shape to PATH (with --list:\n"
           "                    the list of tests, as GoogleTest lists them)\n"
           "  --capture=yes|no  keep what each test writes to standard output and error with\n"
           "                    it, shown under its failure and in the reports (default yes);\n"
           "                    no: let it through as it comes\n"
           "  --forms=PATH      check a form file as a test of the suite Forms: a stored\n"
           "                    layout (.layout) or a Qt Designer form (.ui); a folder: each\n"
           "                    form file in it; repeat it for more\n"
           "  --forms-scaling=fonts|qt\n"
           "                    how a Qt Designer form meets the density: its fonts grow and\n"
           "                    its pixel sizes stay (fonts, the default), or Qt scales it all\n"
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
           "                    report, each form's densities side by side)\n";
}

// The options of a run at several densities, of the order of a run, then the environment.
std::string UsageOfRunsAndEnvironment() {
    // The literals 10000 and 99999 repeat MaxRepeat and MaxSeed. The exit codes are more than help
    // for the user: Conclude in ChildRun.cpp takes 0 or 1 after a complete report as a regular
    // end, and 2 before one as a child that could not start.
    return "  --densities=LIST  run at each density of LIST (\"96,120,144,192\", each 24 to\n"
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

} // namespace

std::string UsageText(std::string_view program) {
    // Copied into a std::string because operator+ does not join a literal and a string_view.
    const std::string name(program);
    return "Usage: " + name +
           " [options]\n"
           "Runs the program's tests without a window and reports each on standard output.\n"
           "\n" +
           UsageOfChoiceAndReports() + UsageOfRunsAndEnvironment();
}

// Catches EUsageError alone; other exceptions pass to the caller. An empty result means the
// problem has already been printed to err. The terminal test concerns standard output, where the
// coloured results go, even though problems are written to err.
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
    // A sentence may quote an argument just as it was typed, whatever characters it holds, so it
    // goes through TerminalText before it is printed. The line end is added afterwards, so callers
    // pass the sentence without one.
    err << TerminalText(sentence) << '\n';
}

} // namespace TextTestRunner
