#pragma once

// Reads a child process's event report (EventReport.h) as it arrives, into the plain
// record of its density. The report comes from another process and is checked line by
// line: the first thing out of order makes it malformed, and the reader says where.

#include "platform/system/TextEscapes.h"
#include "platform/testing/OutcomeRecord.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace TextTestRunner {

// A field of an event line as it was before EscapeEventField.
using sys::UnescapeEventField;

// The word of a reference's verdict in a "reference" line ("matched"), and back; None for a
// word that is no verdict.
std::string_view VerdictWord(TestFramework::TReferenceVerdict verdict);
TestFramework::TReferenceVerdict VerdictOfWord(std::string_view word);

class TEventReader {
public:
    // Fills `result` (its RunName, Tests and their Pictures); the result must outlive the
    // reader.
    explicit TEventReader(TestFramework::TRunRecord& result)
        : result_(result) {}

    // Called with each line once it has been read and found sound (without its line feed).
    std::function<void(std::string_view line)> OnLine;

    // Takes the next bytes of the report. Returns false once the report is malformed;
    // later bytes are then ignored.
    bool Feed(std::string_view bytes);
    // The report has ended: a last line without its line feed is malformed.
    void Finish();

    bool Malformed() const { return !problem_.empty(); }
    // "line 4: …", what is wrong and where; empty while the report is sound.
    const std::string& Problem() const { return problem_; }
    // The plan has been read (the first test started or the run is done).
    // The report is complete: "done" ended a run, or "listed" a listing.
    bool Done() const { return done_ && !listed_; }
    bool Listed() const { return listed_; }
    // The index of the test that started and has not ended, or -1.
    std::ptrdiff_t Running() const { return running_; }

private:
    void Line(std::string_view line);
    bool Fail(const std::string& what);

    TestFramework::TRunRecord& result_;
    std::string partial_;
    std::string problem_;
    std::size_t lineNumber_ = 0;
    std::size_t ended_ = 0;
    std::ptrdiff_t running_ = -1;
    std::ptrdiff_t pictureOf_ = -1; // the test whose picture came last, or -1
    bool root_ = false;
    bool planned_ = false;
    bool done_ = false;
    bool listed_ = false;
};

} // namespace TextTestRunner
