#pragma once

// The one reader of the event stream (EventReport.h): a child process's report of its run,
// read as it arrives into the record of its density, and the parent's stream of a run at
// several densities (each line after its density), read into one record per density. Both
// come from another process and are checked line by line: the first thing out of order makes
// a report malformed, and the reader says where. What it read is told to a listener as it
// goes: a test started or ended, a picture taken, a density broke.

#include "platform/system/TextEscapes.h"
#include "platform/testing/OutcomeRecord.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

// A field of an event line as it was before EscapeEventField.
using sys::UnescapeEventField;

// The word of a reference's verdict in a "reference" line ("matched"), and back; None for a
// word that is no verdict.
std::string_view VerdictWord(TestFramework::TReferenceVerdict verdict);
TestFramework::TReferenceVerdict VerdictOfWord(std::string_view word);

// Splits bytes into lines as they arrive; a line longer than its limit stops it.
class TLineSplitter {
public:
    explicit TLineSplitter(std::size_t maxLength)
        : maxLength_(maxLength) {}
    // Hands each whole line (without its line feed) to `line`, until it returns false.
    // Returns a problem ("a line longer than …") once a line is too long, else empty.
    std::string Feed(std::string_view bytes, const std::function<bool(std::string_view)>& line);
    // Whether a last line without its line feed is left.
    bool CutOff() const { return !partial_.empty(); }
    // Lines begun so far (the one too long included).
    std::size_t LineNumber() const { return lineNumber_; }
    // Counts a whole line handed over apart from Feed.
    void CountLine() { ++lineNumber_; }

private:
    std::size_t maxLength_;
    std::string partial_;
    std::size_t lineNumber_ = 0;
};

// What a child's report tells as it is read; `index` is the test's place in the plan.
class IEventListener {
public:
    virtual ~IEventListener() = default;
    virtual void TestStarted(std::size_t index, const TestFramework::TOutcomeRecord& test) = 0;
    // The test has its outcome, its time and its problems.
    virtual void TestEnded(std::size_t index, const TestFramework::TOutcomeRecord& test) = 0;
    // A picture of the test's, with its warnings and verdict once they have been read: told
    // when the next line that is not one of them comes.
    virtual void PictureTaken(std::size_t, const TestFramework::TPictureRecord&) {}
    // A picture, warning or reference line out of shape, passed over (with
    // TReaderOptions::PassOverBadPictures): what is wrong with it.
    virtual void PassedOver(const std::string&) {}
};

struct TReaderOptions {
    // Kinds of line the reader does not know are a newer program's news, passed over.
    bool PassOverUnknownKinds = false;
    // A picture, warning or reference line out of shape is passed over and told, not a
    // malformed report: a picture must not cost a reader that shows the run its results.
    bool PassOverBadPictures = false;
};

class TEventReader {
public:
    // Fills `result` (its RunName, Tests and their Pictures); the result (and the listener)
    // must outlive the reader.
    explicit TEventReader(TestFramework::TRunRecord& result, IEventListener* listener = nullptr,
                          TReaderOptions options = {})
        : result_(result)
        , listener_(listener)
        , options_(options) {}

    // Called with each line once it has been read and found sound (without its line feed).
    std::function<void(std::string_view line)> OnLine;

    // Takes the next bytes of the report. Returns false once the report is malformed;
    // later bytes are then ignored.
    bool Feed(std::string_view bytes);
    // Takes one whole line (without its line feed), as Feed would, with nothing left of
    // bytes fed before.
    bool FeedLine(std::string_view line);
    // The report has ended: a last line without its line feed is malformed.
    void Finish();

    bool Malformed() const { return state_ == TState::Malformed; }
    // "line 4: …", what is wrong and where; empty while the report is sound.
    const std::string& Problem() const { return problem_; }
    // The report is complete: "done" or "stopped" ended a run, or "listed" a listing.
    bool Done() const { return state_ == TState::Done; }
    bool Listed() const { return state_ == TState::Listed; }
    // The index of the test that started and has not ended (in a malformed report, the one
    // that was running when it went wrong), or -1.
    std::ptrdiff_t Running() const {
        return state_ == TState::InTest      ? static_cast<std::ptrdiff_t>(ended_)
               : state_ == TState::Malformed ? runningWhenMalformed_
                                             : -1;
    }

private:
    // Where the report is: each line is checked against it.
    enum class TState {
        Header,    // the first line is to be the header
        Root,      // then the run's name
        Planning,  // then the plan, until a test starts (or "listed")
        Between,   // no test is running
        InTest,    // the test at ended_ is running
        Done,      // "done" or "stopped": nothing may follow
        Listed,    // "listed": nothing may follow
        Malformed, // something was out of order; the rest is ignored
    };

    void Line(std::string_view line);
    void Event(std::string_view kind, const std::vector<std::string>& fields);
    void Plan(std::string_view kind, const std::vector<std::string>& fields);
    void Start(const std::vector<std::string>& fields);
    void Problem(std::string_view kind, const std::vector<std::string>& fields);
    void End(const std::vector<std::string>& fields);
    void Finished(std::string_view kind);
    void Picture(std::string_view kind, const std::vector<std::string>& fields);
    // Why a picture, warning or reference line cannot be taken; empty when it can.
    std::string PictureFault(std::string_view kind, const std::vector<std::string>& fields) const;
    // The picture read last, told now that its lines are over.
    void TellPicture();
    bool Fail(const std::string& what);

    TestFramework::TRunRecord& result_;
    IEventListener* listener_;
    TReaderOptions options_;
    TLineSplitter lines_{1 << 20};
    std::string problem_;
    TState state_ = TState::Header;
    std::size_t ended_ = 0;         // tests that have ended
    std::ptrdiff_t pictureOf_ = -1; // the test whose picture came last, or -1
    bool pictureUntold_ = false;    // that picture is yet to be told
    std::ptrdiff_t runningWhenMalformed_ = -1;
};

// What the parent's stream of a run at several densities tells; `density` is the index of
// the density in the run's list, `index` that of the test in its child's plan.
class IDensityListener {
public:
    virtual ~IDensityListener() = default;
    virtual void TestStarted(int density, std::size_t index,
                             const TestFramework::TOutcomeRecord& test) = 0;
    // The test has its outcome, its time and its problems.
    virtual void TestEnded(int density, std::size_t index,
                           const TestFramework::TOutcomeRecord& test) = 0;
    // The run at that density broke; the result's Problem says why, in one sentence, and its
    // unfinished tests are as a broken run's are (ConcludeBrokenRun).
    virtual void DensityBroke(int density, const TestFramework::TRunRecord& result) = 0;
    virtual void PictureTaken(int, std::size_t, const TestFramework::TPictureRecord&) {}
    // A picture line passed over: "line 8: …", where in the stream and what is wrong.
    virtual void PassedOver(int, const std::string&) {}
    // Before the density's next planned test is kept (`planned` are so far): a sentence
    // breaks that density, and no more of its lines are kept; empty goes on.
    virtual std::string Planning(int, std::size_t) { return {}; }
    // The stream said "done": every density's run is accounted for.
    virtual void StreamDone() {}
};

// Reads the parent's stream (--densities --events): "density D <child's line>", "problem D
// SENTENCE", "done". Each density's lines go to a reader of its own, which passes over kinds
// of line it does not know and picture lines out of shape; so does this reader with kinds of
// its own it does not know. A density whose lines go wrong breaks; the others stand.
class TDensityEventReader {
public:
    // With `planned`, the tests each density is expected to plan: their records are made room
    // for at once, so that no turn of a reader that shows the run stalls on moving them.
    TDensityEventReader(std::vector<int> densities, IDensityListener& listener,
                        std::size_t planned = 0);
    ~TDensityEventReader();

    // Takes the next bytes. False once the stream is malformed; later bytes are ignored.
    bool Feed(std::string_view bytes);
    // The stream has ended: a cut-off last line or a missing "done" makes it malformed.
    void Finish();

    // "line 3: …": what is wrong with the stream and where; empty while it is sound.
    const std::string& Problem() const { return problem_; }
    bool Malformed() const { return !problem_.empty(); }
    // The stream said "done".
    bool Done() const { return done_; }
    const std::vector<int>& Densities() const { return densities_; }
    // Per density, in the order of Densities(): the tests planned and their outcomes so far,
    // and the forms they pictured.
    const std::vector<TestFramework::TRunRecord>& Results() const { return results_; }

private:
    class TDensity;
    bool Line(std::string_view line);
    void DensityLine(std::size_t density, std::string_view line);
    void Broke(std::size_t density, std::string sentence);
    bool Fail(const std::string& what);

    std::vector<int> densities_;
    IDensityListener& listener_;
    std::vector<TestFramework::TRunRecord> results_;
    std::vector<std::unique_ptr<TDensity>> readers_;
    TLineSplitter lines_;
    std::string problem_;
    bool done_ = false;
};

} // namespace TextTestRunner
