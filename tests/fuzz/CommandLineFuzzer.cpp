// libFuzzer harness for the console runner's command line with its environment (the shard
// variables, XML_OUTPUT_FILE, TESTBRIDGE_TEST_ONLY, the colour conventions): any input
// either gives options that hold together or one sentence of bad usage; listing with the
// options over oddly named tests prints only names --test reads back, and the shards
// together list each chosen test exactly once; a run with the options (its rounds, order
// and stops) runs each listed test once a round, in an order its seed gives again, and
// colours only with the printer's own sequences. Nothing is written: no report is asked
// for.
//
// Input: two bytes saying which variables are set (the top bit: standard output is a
// terminal), then NUL-separated fields: the values of the set variables in order, then
// the arguments.

#include "../common/TextLines.h"
#include "Require.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextTestRunner.h"
#include "tests/console/OddNames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace TextTestRunner;

constexpr const char* Variables[] = {
    "TEST_TOTAL_SHARDS",
    "TEST_SHARD_INDEX",
    "GTEST_TOTAL_SHARDS",
    "GTEST_SHARD_INDEX",
    "TEST_SHARD_STATUS_FILE",
    "GTEST_SHARD_STATUS_FILE",
    "XML_OUTPUT_FILE",
    "TESTBRIDGE_TEST_ONLY",
    "NO_COLOR",
    "CLICOLOR_FORCE",
    "TERM",
};
constexpr unsigned TerminalBit = 1u << 15;

bool Printable(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::vector<std::string> Listed(const TOptions& options, int* exitCode, std::string* err) {
    static const TestFramework::ITestPtr tree = oddnames::Tree();
    std::ostringstream out;
    std::ostringstream errors;
    *exitCode = RunTests(tree, options, out, errors);
    *err = errors.str();
    return Lines(out.str());
}

// The console lines of a run of the odd tree with `options`, at most three rounds, every
// test's line printed, without times and with the printer's colour sequences taken out
// (there must be no other escape byte).
std::vector<std::string> Ran(TOptions options) {
    static const TestFramework::ITestPtr tree = oddnames::Tree();
    options.Repeat = std::min(options.Repeat, 3);
    options.Brief = false;
    options.XmlPath.clear();
    options.Shard.StatusFiles.clear();
    std::ostringstream out;
    std::ostringstream errors;
    RunTests(tree, options, out, errors);
    std::string text = out.str();
    for (const std::string_view sequence : {"\x1b[32m", "\x1b[31m", "\x1b[2m", "\x1b[0m"}) {
        Require(options.Colour || text.find(sequence) == std::string::npos);
        for (std::size_t at; (at = text.find(sequence)) != std::string::npos;) {
            text.erase(at, sequence.size());
        }
    }
    Require(text.find('\x1b') == std::string::npos);
    std::vector<std::string> lines = Lines(text);
    for (std::string& line : lines) {
        if (line.ends_with(" ms)") || line.ends_with(" s)")) {
            line.erase(line.rfind(" ("));
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) {
        return 0;
    }
    const unsigned set = data[0] | static_cast<unsigned>(data[1]) << 8;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\0', start);
        fields.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    std::map<std::string, std::string> environment;
    std::size_t next = 0;
    for (std::size_t i = 0; i < std::size(Variables); ++i) {
        if ((set >> i) & 1) {
            environment[Variables[i]] = next < fields.size() ? fields[next++] : "";
        }
    }
    const std::vector<std::string_view> arguments(
        fields.begin() + static_cast<std::ptrdiff_t>(next), fields.end());
    const TEnvironment lookup = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };

    TOptions options;
    try {
        options = ParseCommandLine(arguments, lookup, (set & TerminalBit) != 0);
    } catch (const EUsageError& problem) {
        const std::string sentence = problem.what();
        Require(!sentence.empty() && sentence.back() == '.');
        Require(Printable(TerminalText(sentence)));
        return 0;
    }
    Require(options.Shard.Total >= 1 && options.Shard.Index >= 0 &&
            options.Shard.Index < options.Shard.Total);
    Require(!options.Density || *options.Density > 0);
    Require(std::is_sorted(options.Tests.begin(), options.Tests.end()));
    Require(std::adjacent_find(options.Tests.begin(), options.Tests.end()) == options.Tests.end());
    Require(options.Repeat >= 1 && options.Repeat <= MaxRepeat);
    Require(options.Repeat == 1 || (!options.Events && options.Densities.empty()));
    Require(options.Shuffle == options.Seed.has_value());
    Require(!options.Seed || (*options.Seed >= 1 && *options.Seed <= MaxSeed));
    Require(!options.Colour || !options.Events);

    // A run (a few rounds at most), before the listing changes the options.
    std::optional<std::vector<std::string>> ran;
    if (options.Densities.empty() && !options.List && !options.Events) {
        ran = Ran(options);
    }

    // Listing: printable names that --test reads back, or one sentence for a missing name.
    options.List = true;
    options.Events = false; // the machine-readable listing has tabs by design
    int exitCode = 0;
    std::string err;
    const std::vector<std::string> listed = Listed(options, &exitCode, &err);
    if (exitCode == ExitUsage) {
        Require(listed.empty() && !err.empty() && err.back() == '\n');
        Require(Printable(err.substr(0, err.size() - 1)));
        return 0;
    }
    Require(exitCode == ExitPassed && err.empty());
    std::set<std::string> all;
    for (const std::string& name : oddnames::suites) {
        all.insert(name + ".TestPasses");
    }
    all.insert("TSigned<-1>.TestFails");
    for (const std::string& line : listed) {
        Require(Printable(line));
        const std::string path = FromTerminalText(line);
        Require(all.count(path) == 1);
        Require(options.Filter.Matches(path));
    }

    // Each round runs what the listing lists, each test once; a stopped round leaves the
    // rest NOT RUN, and only after a test that did not pass. A shuffled run's order is its
    // seed's: the same run again prints the same.
    if (ran && exitCode == ExitPassed) {
        TOptions again = options;
        again.List = false;
        Require(Ran(again) == ran);
        const std::multiset<std::string> expected(listed.begin(), listed.end());
        std::multiset<std::string> round;
        bool stopped = false;
        bool failed = false;
        int rounds = 0;
        for (const std::string& line : *ran) {
            if (line.starts_with("NOT RUN ")) {
                Require(options.FailFast && failed);
                round.insert(line.substr(8));
                stopped = true;
            } else if (line.starts_with("PASS  ") || line.starts_with("FAIL  ") ||
                       line.starts_with("ERROR ")) {
                Require(!stopped);
                failed = failed || !line.starts_with("PASS");
                round.insert(line.substr(6));
            } else if (line.starts_with("OK: ") || line.starts_with("FAILED: ")) {
                Require(round == expected);
                round.clear();
                ++rounds;
            }
        }
        Require(round.empty());
        Require(rounds >= 1 && rounds <= std::min(options.Repeat, 3));
        Require(options.FailFast && failed ? rounds == 1 : rounds == std::min(options.Repeat, 3));
    }

    // The shards together list what one shard of one lists, each test once.
    if (options.Shard.Total <= 16) {
        TOptions whole = options;
        whole.Shard.Total = 1;
        whole.Shard.Index = 0;
        const std::vector<std::string> expected = Listed(whole, &exitCode, &err);
        std::multiset<std::string> union_;
        for (int index = 0; index < options.Shard.Total; ++index) {
            TOptions shard = options;
            shard.Shard.Index = index;
            for (const std::string& line : Listed(shard, &exitCode, &err)) {
                union_.insert(line);
            }
        }
        Require(union_ == std::multiset<std::string>(expected.begin(), expected.end()));
    }
    return 0;
}
