#pragma once

// A run's outcome as JSON in the shape GoogleTest writes with --gtest_output=json, so that
// tools made for GoogleTest's reports read ours: the run (testsuites) holds one entry per
// suite of tests (testsuite), which holds one entry per test with its name, status, result,
// timestamp, time, classname and failures. Written from the run's records when it ends; a
// listing (--list) in the shape of GoogleTest's list output.
//
// Where this runner knows more, an entry says so in keys GoogleTest does not have, which
// readers of its reports pass over: "density" with --densities, "output" for what the test
// wrote while it ran. Errors (exceptions) are entries of "failures" as GoogleTest has them,
// with the exception's class as "type", and are counted apart, as "errors".

#include "platform/testing/OutcomeRecord.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace TextTestRunner {

// What the report says of the whole run.
struct TJsonRun {
    std::string Name; // the root suite's name
    // When the run started: each test's timestamp is this plus the times of the tests its
    // density ran before it.
    std::chrono::system_clock::time_point Start;
    std::optional<std::uint32_t> Seed; // the first round's seed of a shuffled run
    // A run at several densities: each entry named after its test and density ("TestX at 96
    // dpi", in the suite "TTestUnitAppl at 96 dpi"), as the JUnit report names them.
    bool ByDensity = false;
};

// `runs` holds one record per round of a run at one density, or one per density. A run that
// broke where no test names the cause gets one more entry, "the run" ("the run at 96 dpi"),
// that fails with the problem, as in the JUnit report.
std::string JsonReport(std::span<const TestFramework::TRunRecord> runs, const TJsonRun& run);

// A test as a listing names it; Density 0 at one density.
struct TJsonListed {
    std::string ClassPath;
    std::string Name;
    int Density = 0;
};
std::string JsonListing(std::string_view runName, std::span<const TJsonListed> tests);

// `text` as a JSON string, quotes included: the characters JSON requires escaped are, and
// bytes that are not UTF-8 are written as U+FFFD, since a JSON text is UTF-8 throughout.
std::string JsonString(std::string_view text);

// "0.015s", as GoogleTest writes a time: whole milliseconds, in seconds.
std::string JsonSeconds(std::chrono::nanoseconds time);
// "2027-01-04T22:46:10Z".
std::string JsonTimestamp(std::chrono::system_clock::time_point time);

} // namespace TextTestRunner
