/*
 * Builds the JSON text of a finished run, or of a listing, as one string. JsonReport makes an
 * extra failing entry for each broken run that needs one, SuitesOf cuts the runs into stretches of
 * one class, then one pass totals the tests and a second writes them through WriteSuite and
 * WriteTest. The suites hold pointers and index ranges into the run records, not copies, so the
 * records must outlive them and stay where they are. Names and messages go through JsonString;
 * commas and indentation are written by hand, so each writer relies on what its caller put before
 * it.
 */
#include "platform/console/JsonReport.h"

#include "platform/console/DensityJUnit.h"
#include "platform/system/Utf8.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <sstream>
#include <vector>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

// A stretch of one run's tests in the same class: one "testsuite" entry.
struct TJsonSuite {
    const TRunRecord* Run;
    // The range is half-open, [First, End) in Run->Tests, and holds at least one test.
    std::size_t First;
    std::size_t End;
    std::chrono::system_clock::time_point Start;
};

// Only neighbours are grouped: classes A, A, B, A give three suites, the last a second A. With A's
// first two tests taking 1 s and 2 s, B's suite starts at `start` plus 3 s. A run without tests
// gives no suite.
std::vector<TJsonSuite> SuitesOf(std::span<const TRunRecord> runs,
                                 std::chrono::system_clock::time_point start) {
    std::vector<TJsonSuite> suites;
    for (const TRunRecord& run : runs) {
        // The clock restarts for each run, so rounds and densities all count from the same start.
        std::chrono::system_clock::time_point at = start;
        for (std::size_t i = 0; i < run.Tests.size(); ++i) {
            if (i == 0 || run.Tests[i].ClassPath != run.Tests[i - 1].ClassPath) {
                suites.push_back({&run, i, i, at});
            }
            suites.back().End = i + 1;
            // The cast is needed where the system clock ticks more coarsely than nanoseconds, as
            // such a conversion is not implicit.
            at += std::chrono::duration_cast<std::chrono::system_clock::duration>(
                run.Tests[i].Duration);
        }
    }
    return suites;
}

// Sums for one suite or for the whole report. A test that was not run counts in Tests but in
// neither Failures nor Errors.
struct TJsonCounts {
    std::size_t Tests = 0;
    std::size_t Failures = 0; // tests that failed, as GoogleTest counts them
    std::size_t Errors = 0;   // tests that raised an error
    std::chrono::nanoseconds Time{};

    void Add(const TOutcomeRecord& test) {
        ++Tests;
        Failures += test.Outcome == TOutcome::Failed ? 1 : 0;
        Errors += test.Outcome == TOutcome::Error ? 1 : 0;
        Time += test.Duration;
    }
    // The keys GoogleTest gives a testsuite and the run, in its order, each on a line of its
    // own after `indent`; the timestamp and the time follow the seed.
    void Write(std::ostream& out, std::string_view indent,
               std::chrono::system_clock::time_point start,
               std::optional<std::uint32_t> seed = std::nullopt) const {
        out << indent << "\"tests\": " << Tests << ",\n"
            << indent << "\"failures\": " << Failures << ",\n"
            << indent << "\"disabled\": 0,\n"
            << indent << "\"errors\": " << Errors << ",\n";
        // Only the whole run passes a seed; suites leave it out, and so does a run without one.
        if (seed) {
            out << indent << "\"random_seed\": " << *seed << ",\n";
        }
        // Ends with a comma, so the caller must write another key after it.
        out << indent << "\"timestamp\": " << JsonString(JsonTimestamp(start)) << ",\n"
            << indent << "\"time\": " << JsonString(JsonSeconds(Time)) << ",\n";
    }
};

// GoogleTest's text of a failure: its place, a line break, the message.
std::string FailureText(const TProblem& problem) {
    const std::string place = problem.File.empty()
                                  ? std::string("unknown file")
                                  : problem.File + ':' + std::to_string(problem.Line);
    return place + '\n' + problem.Message;
}

void WriteFailures(std::ostream& out, const std::vector<TProblem>& problems) {
    // Starts with the comma that WriteTest leaves out after "classname", since both "failures" and
    // "output" are optional and a trailing comma is not valid JSON.
    out << ",\n          \"failures\": [\n";
    for (std::size_t p = 0; p < problems.size(); ++p) {
        out << "            {\n              \"failure\": " << JsonString(FailureText(problems[p]))
            << ",\n              \"type\": " << JsonString(problems[p].ExceptionClass)
            << "\n            }" << (p + 1 < problems.size() ? ",\n" : "\n");
    }
    out << "          ]";
}

// Writes the entry without a comma or line break after it; WriteSuite adds those, knowing whether
// another test follows.
void WriteTest(std::ostream& out, const TOutcomeRecord& test, bool byDensity,
               std::chrono::system_clock::time_point at) {
    const bool ran = test.Outcome != TOutcome::NotRun;
    out << "        {\n          \"name\": "
        << JsonString(byDensity ? DensityTestName(test.Name, test.Density) : test.Name) << ",\n";
    if (byDensity) {
        out << "          \"density\": " << test.Density << ",\n";
    }
    // A test a stopped run left never started: GoogleTest's skipped test at the epoch.
    out << "          \"status\": \"" << (ran ? "RUN" : "NOTRUN") << "\",\n"
        << "          \"result\": \"" << (ran ? "COMPLETED" : "SKIPPED") << "\",\n"
        << "          \"timestamp\": "
        << JsonString(JsonTimestamp(ran ? at : std::chrono::system_clock::time_point())) << ",\n"
        << "          \"time\": " << JsonString(JsonSeconds(test.Duration)) << ",\n"
        << "          \"classname\": " << JsonString(test.ClassPath);
    if (!test.Problems.empty()) {
        WriteFailures(out, test.Problems);
    }
    if (!test.Output.empty()) {
        out << ",\n          \"output\": " << JsonString(test.Output);
    }
    out << "\n        }";
}

std::string SuiteName(const TRunRecord& run, std::string_view classPath, bool byDensity) {
    // Tests without a class path go under the run's name, so the suite's name does not depend on a
    // class being known.
    const std::string name(classPath.empty() ? std::string_view(run.RunName) : classPath);
    return byDensity ? name + " at " + std::to_string(run.Density) + " dpi" : name;
}

void WriteSuite(std::ostream& out, const TJsonSuite& suite, bool byDensity) {
    const std::vector<TOutcomeRecord>& tests = suite.Run->Tests;
    TJsonCounts counts;
    for (std::size_t i = suite.First; i < suite.End; ++i) {
        counts.Add(tests[i]);
    }
    out << "    {\n      \"name\": "
        << JsonString(SuiteName(*suite.Run, tests[suite.First].ClassPath, byDensity)) << ",\n";
    counts.Write(out, "      ", suite.Start);
    out << "      \"testsuite\": [\n";
    // Repeats the sum SuitesOf made, so that the first test has the suite's own timestamp and each
    // later one follows by the durations before it.
    std::chrono::system_clock::time_point at = suite.Start;
    for (std::size_t i = suite.First; i < suite.End; ++i) {
        WriteTest(out, tests[i], byDensity, at);
        out << (i + 1 < suite.End ? ",\n" : "\n");
        at += std::chrono::duration_cast<std::chrono::system_clock::duration>(tests[i].Duration);
    }
    out << "      ]\n    }";
}

// A run that broke where no test names the cause (before or between tests): one more entry,
// "the run", failed with the problem, as the JUnit report has it.
bool NeedsBrokenEntry(const TRunRecord& run) {
    // A run with a problem and no tests also gets the entry, as none_of is true for an empty list.
    // Ordinary failures do not prevent it; only a problem of the broken-run class does.
    return !run.Problem.empty() &&
           std::none_of(run.Tests.begin(), run.Tests.end(), [](const TOutcomeRecord& test) {
               return std::any_of(test.Problems.begin(), test.Problems.end(),
                                  [](const TProblem& problem) {
                                      return problem.ExceptionClass == BrokenRunErrorClass;
                                  });
           });
}

// ClassPath stays empty, so SuiteName falls back to the run's name. The density is set on both the
// record and the test, because the suite's name reads the one and the test's entry the other.
TRunRecord BrokenRunEntry(const TRunRecord& run) {
    TRunRecord broken;
    broken.Density = run.Density;
    broken.RunName = run.RunName;
    TOutcomeRecord& entry = broken.Tests.emplace_back();
    entry.Name = "the run";
    entry.Density = run.Density;
    entry.Outcome = TOutcome::Error;
    // With no file, FailureText gives this problem's place as "unknown file".
    entry.Problems.push_back(
        {TFailureKind::Error, std::string(BrokenRunErrorClass), run.Problem, {}, 0});
    return broken;
}

void AppendEscaped(std::string& out, char32_t code) {
    switch (code) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\u00";
    out += Hex[(code >> 4) & 0xF];
    out += Hex[code & 0xF];
}

} // namespace

// Goes through the text by byte for ASCII and by whole sequence otherwise, and each pass removes
// at least one byte, so it ends on malformed input too.
std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        const unsigned char byte = static_cast<unsigned char>(text.front());
        if (byte < 0x80) {
            if (byte < 0x20 || byte == '"' || byte == '\\') {
                AppendEscaped(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            text.remove_prefix(1);
            continue;
        }
        const sys::TUtf8Sequence sequence = sys::Utf8SequenceAt(text);
        // Dropping a single byte lets reading resume at the very next one, so a valid character
        // after a bad byte is kept.
        if (sequence.Length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that starts no character
            text.remove_prefix(1);
            continue;
        }
        out += text.substr(0, sequence.Length);
        text.remove_prefix(sequence.Length);
    }
    out += '"';
    return out;
}

std::string JsonSeconds(std::chrono::nanoseconds time) {
    // The cast cuts off rather than rounds: 15,900,000 ns is 15 ms and gives "0.015s", and
    // anything under 1 ms gives "0s".
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<double>(milliseconds) / 1000.0).ptr;
    return std::string(text, end) + 's';
}

std::string JsonTimestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

std::string JsonReport(std::span<const TRunRecord> runs, const TJsonRun& run) {
    // Must be filled before SuitesOf runs on it and left alone afterwards: the suites point at its
    // elements, which a growing vector would move.
    std::vector<TRunRecord> broken;
    for (const TRunRecord& each : runs) {
        if (NeedsBrokenEntry(each)) {
            broken.push_back(BrokenRunEntry(each));
        }
    }
    std::vector<TJsonSuite> suites = SuitesOf(runs, run.Start);
    const std::vector<TJsonSuite> brokenSuites = SuitesOf(broken, run.Start);
    // The extra entries come after the suites of all runs, not next to the run that broke.
    suites.insert(suites.end(), brokenSuites.begin(), brokenSuites.end());
    // Totalled before writing, since the sums stand ahead of the suites. Each extra entry
    // therefore adds one test and one error to the run's counts.
    TJsonCounts total;
    for (const TJsonSuite& suite : suites) {
        for (std::size_t i = suite.First; i < suite.End; ++i) {
            total.Add(suite.Run->Tests[i]);
        }
    }
    std::ostringstream out;
    out << "{\n";
    total.Write(out, "  ", run.Start, run.Seed);
    out << "  \"name\": " << JsonString(run.Name) << ",\n  \"testsuites\": [\n";
    for (std::size_t s = 0; s < suites.size(); ++s) {
        WriteSuite(out, suites[s], run.ByDensity);
        out << (s + 1 < suites.size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    return std::move(out).str();
}

std::string JsonListing(std::string_view runName, std::span<const TJsonListed> tests) {
    std::ostringstream out;
    out << "{\n  \"tests\": " << tests.size() << ",\n  \"name\": " << JsonString(runName)
        << ",\n  \"testsuites\": [\n";
    // Each pass takes the stretch [first, end) of neighbours with the same class path and density;
    // the density is compared so that one class listed at 96 and then at 120 gives two suites.
    // `end` starts past `first`, so the loop always moves on.
    for (std::size_t first = 0; first < tests.size();) {
        std::size_t end = first + 1;
        while (end < tests.size() && tests[end].ClassPath == tests[first].ClassPath &&
               tests[end].Density == tests[first].Density) {
            ++end;
        }
        const std::string classPath =
            tests[first].ClassPath.empty() ? std::string(runName) : tests[first].ClassPath;
        // Zero stands for a run at one density: names then stay bare and the "density" key is left
        // out.
        const int density = tests[first].Density;
        out << "    {\n      \"name\": "
            << JsonString(density > 0 ? classPath + " at " + std::to_string(density) + " dpi"
                                      : classPath)
            << ",\n      \"tests\": " << end - first << ",\n      \"testsuite\": [\n";
        for (std::size_t i = first; i < end; ++i) {
            out << "        {\n          \"name\": "
                << JsonString(density > 0 ? DensityTestName(tests[i].Name, density) : tests[i].Name)
                << (density > 0 ? ",\n          \"density\": " + std::to_string(density) : "")
                << "\n        }" << (i + 1 < end ? ",\n" : "\n");
        }
        out << "      ]\n    }" << (end < tests.size() ? ",\n" : "\n");
        first = end;
    }
    out << "  ]\n}\n";
    return std::move(out).str();
}

} // namespace TextTestRunner
