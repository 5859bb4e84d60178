// libFuzzer harness for the one reader of the event stream: a child's report as the parent
// reads it (any bytes, cut into two pieces anywhere, are read without a crash into a record
// that keeps to its plan; the pictures it names belong to tests that started and lie in their
// folder), the parent's stream of several densities as the window reads it (the same for
// each density's record, whatever the stream), and any text written as a field comes back
// unchanged.

#include "platform/console/EventReader.h"
#include "platform/console/EventReport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace TextTestRunner;
using namespace TestFramework;

namespace {

struct TDeaf : IDensityListener {
    void TestStarted(int, std::size_t, const TOutcomeRecord&) override {}
    void TestEnded(int, std::size_t, const TOutcomeRecord&) override {}
    void DensityBroke(int, const TRunRecord&) override {}
};

std::size_t CheckRecord(const TRunRecord& result, std::optional<std::ptrdiff_t> running);
bool EndsStopped(std::string_view report);

// The stream of several densities: "density 96 " before each line of the bytes, some lines
// as they are, then "done".
void ReadDensityStream(std::string_view bytes) {
    std::string stream = std::string(DensityEventsHeader) + '\n';
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view line = bytes.substr(at, end - at);
        stream += (line.size() % 3 == 0 ? std::string() : "density\t96\t") + std::string(line);
        stream += '\n';
        at = end + 1;
    }
    stream += "done\n";
    TDeaf deaf;
    TDensityEventReader reader({96}, deaf);
    reader.Feed(stream);
    reader.Finish();
    CheckRecord(reader.Results()[0], std::nullopt); // which test runs is the reader's own
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 2) {
        ReadDensityStream(bytes);
        return 0;
    }
    if (data[0] & 1) {
        // The text as a run's name and a test's names, escaped, must read back as it was.
        const std::string field = EscapeEventField(bytes);
        const std::string report = std::string(EventsHeader) + "\nroot\t" + field + "\nplan\t" +
                                   field + '\t' + field + "\nlisted\n";
        TRunRecord result;
        TEventReader reader(result);
        reader.Feed(report);
        reader.Finish();
        if (reader.Malformed() || !reader.Listed() || result.RunName != bytes ||
            result.Tests.size() != 1 || result.Tests[0].Name != bytes ||
            result.Tests[0].ClassPath != bytes) {
            std::abort();
        }
        return 0;
    }
    const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    TRunRecord result;
    TEventReader reader(result);
    reader.Feed(bytes.substr(0, cut));
    reader.Feed(bytes.substr(cut));
    reader.Finish();
    const std::size_t ended = CheckRecord(result, reader.Running());
    // Done by "done", every test has ended; a line after it makes the report malformed (the
    // parent then calls the density broken), which is the one way to be both. A run that
    // "stopped" early (--fail-fast) leaves the tests it never started not run.
    if (reader.Done() && !reader.Malformed() && !EndsStopped(bytes) &&
        ended != result.Tests.size()) {
        std::abort();
    }
    return 0;
}

namespace {

// Whether the report's last line, the one that ended a sound report, is "stopped".
bool EndsStopped(std::string_view report) {
    while (report.ends_with('\n')) {
        report.remove_suffix(1);
    }
    const std::size_t start = report.rfind('\n');
    const std::string_view last = report.substr(start == std::string_view::npos ? 0 : start + 1);
    return last.substr(0, last.find('\t')) == "stopped";
}

// A record keeps to its plan: a test that ended has an outcome, one still running (`running`,
// when known) is the first without. Returns the tests that ended.
std::size_t CheckRecord(const TRunRecord& result, std::optional<std::ptrdiff_t> running) {
    // A test that ended has an outcome; one still running is the first without.
    std::size_t ended = 0;
    while (ended < result.Tests.size() && result.Tests[ended].Outcome != TOutcome::NotRun) {
        ++ended;
    }
    for (std::size_t i = ended; i < result.Tests.size(); ++i) {
        if (result.Tests[i].Outcome != TOutcome::NotRun ||
            (i > ended && !result.Tests[i].Problems.empty())) {
            std::abort();
        }
    }
    if (running && *running >= 0 && static_cast<std::size_t>(*running) != ended) {
        std::abort();
    }
    // Each picture belongs to a test that started and names files in its folder only: the
    // parent reads them by these names.
    // (A form checked and not pictured names no file at all.)
    const std::size_t started = ended + (!running || *running >= 0 ? 1 : 0);
    for (std::size_t t = 0; t < result.Tests.size(); ++t) {
        for (const TPictureRecord& picture : result.Tests[t].Pictures) {
            if (t >= started || (picture.PictureFile.empty() &&
                                 !(picture.OverlayFile.empty() && picture.DiffFile.empty()))) {
                std::abort();
            }
            for (const std::string* name :
                 {&picture.PictureFile, &picture.OverlayFile, &picture.DiffFile}) {
                if (name->find('/') != std::string::npos || *name == "." || *name == "..") {
                    std::abort();
                }
            }
            // A verdict read is always one a child can send.
            if (!picture.Reference.empty() && picture.Verdict == TReferenceVerdict::None) {
                std::abort();
            }
        }
    }
    return ended;
}

} // namespace
