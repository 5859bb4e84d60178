// libFuzzer harness for the event report a parent reads from its children: any bytes, cut
// into two pieces anywhere, are read without a crash into a record that keeps to its plan;
// the pictures it names belong to tests that started and lie in their folder; and any text
// written as a field comes back unchanged.

#include "platform/console/EventReader.h"
#include "platform/console/EventReport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace TextTestRunner;
using namespace TestFramework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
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
    if (reader.Running() >= 0 && static_cast<std::size_t>(reader.Running()) != ended) {
        std::abort();
    }
    // Each picture belongs to a test that started and names files in its folder only: the
    // parent reads them by these names.
    // (A form checked and not pictured names no file at all.)
    const std::size_t started = ended + (reader.Running() >= 0 ? 1 : 0);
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
    // Done, every test has ended; a line after "done" makes the report malformed (the parent
    // then calls the density broken), which is the one way to be both.
    if (reader.Done() && !reader.Malformed() && ended != result.Tests.size()) {
        std::abort();
    }
    return 0;
}
