/*
 * Turns the text of an event report into run records, a line at a time, and tells a listener as it
 * goes. Bytes go through a splitter that holds back an unfinished line; a whole line is then cut
 * at its tabs, unescaped and checked against the reader's state before it changes the record. The
 * count of ended tests doubles as the index of the next planned one, so tests must start in plan
 * order. For a run at several densities an outer reader strips the density from the line and hands
 * the rest to that density's own inner reader. The first fault in a stream is kept with its line
 * number, and what follows is ignored.
 */
#include "platform/console/EventReader.h"

#include "platform/console/EventReport.h"
#include "platform/system/NumberText.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

// Read in both directions, by VerdictWord and VerdictOfWord, so a new verdict needs a row here to
// be written and read back.
constexpr std::pair<TReferenceVerdict, std::string_view> VerdictWords[] = {
    {TReferenceVerdict::None, "none"},         {TReferenceVerdict::Matched, "matched"},
    {TReferenceVerdict::Differed, "differed"}, {TReferenceVerdict::Missing, "missing"},
    {TReferenceVerdict::Unusable, "unusable"}, {TReferenceVerdict::Recorded, "recorded"},
};

// A child's line is at most a megabyte: a longer line is no report of ours, and refusing it
// keeps the parent's memory bounded. A parent's line adds the density before it.
constexpr std::size_t MaxLineLength = 1 << 20;
// The extra 64 bytes leave room for the word "density", a number and two tabs: at most 7 + 11 + 2
// = 20 bytes for a 32-bit int.
constexpr std::size_t MaxDensityLineLength = MaxLineLength + 64;

// These three kinds describe one picture between them. Line keeps the picture open while they
// follow one another, and PassOverBadPictures forgives faults in them alone.
constexpr bool IsPictureKind(std::string_view kind) {
    return kind == "picture" || kind == "warning" || kind == "reference";
}

// Must hold every kind that Event handles. With PassOverUnknownKinds, a kind handled there but
// absent here would be dropped without a word.
bool KnownKind(std::string_view kind) {
    static constexpr std::string_view Known[] = {
        "root",    "plan", "listed",  "start",   "failure",   "error", "end",
        "stopped", "done", "picture", "warning", "reference", "output"};
    return std::find(std::begin(Known), std::end(Known), kind) != std::end(Known);
}

} // namespace

std::string_view VerdictWord(TReferenceVerdict verdict) {
    for (const auto& [value, word] : VerdictWords) {
        if (value == verdict) {
            return word;
        }
    }
    // Reached for a value that has no row in the table.
    return "none";
}

// Both "none" and an unknown word give None, which lets PictureFault refuse the two with one test.
TReferenceVerdict VerdictOfWord(std::string_view word) {
    for (const auto& [value, known] : VerdictWords) {
        if (known == word) {
            return value;
        }
    }
    return TReferenceVerdict::None;
}

namespace {

// Cuts before unescaping, so an escaped tab inside a field does not split it. The result has at
// least one element, even for an empty line, which is why Line may read raw[0] unchecked. Empty
// fields are kept: "a", tab, tab, "b" gives three. The views point into `line` and last no longer
// than it does.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

// A count or a time: a number of no sign.
template <class T> std::optional<T> Number(std::string_view text) {
    // The sign is tested after parsing: "-5" read as a signed 64-bit number parses and is then
    // refused, while 0 is accepted.
    const std::optional<T> value = sys::NumberFrom<T>(text);
    return value && *value >= 0 ? value : std::nullopt;
}

// A name in the pictures folder, or none (empty): never a path that leads elsewhere.
bool FileName(std::string_view name) {
    // The length 2 is given outright because a view made from the bare literal would end at its
    // zero byte and search for the slash alone. An empty name passes, as it stands for no file.
    return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           name != "." && name != "..";
}

} // namespace

// Lines may arrive in pieces: "ab\ncd" hands over "ab" and keeps "cd", and a following "e\n" then
// hands over "cde". When `line` returns false, the rest of `bytes` is dropped.
std::string TLineSplitter::Feed(std::string_view bytes,
                                const std::function<bool(std::string_view)>& line) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        partial_.append(bytes.substr(0, end));
        // Tested before the line feed is known to have come, so a line without an end is refused
        // by the piece that crosses the limit instead of growing on. A line of exactly maxLength_
        // bytes passes.
        if (partial_.size() > maxLength_) {
            ++lineNumber_;
            return "a line longer than " + std::to_string(maxLength_) + " bytes";
        }
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
        // Counted before the call, so that a problem found inside `line` names this line and not
        // the one before.
        ++lineNumber_;
        // The view is into partial_, which is cleared next: the callee must copy what it wants to
        // keep.
        const bool more = line(partial_);
        partial_.clear();
        if (!more) {
            break;
        }
    }
    return {};
}

// Keeps the first problem and ignores later ones.
bool TEventReader::Fail(const std::string& what) {
    if (problem_.empty()) {
        problem_ = "line " + std::to_string(lines_.LineNumber()) + ": " + what;
    }
    if (state_ != TState::Malformed) {
        // Running() has to be asked before the state changes: once the state is Malformed it
        // answers with this very field.
        runningWhenMalformed_ = Running();
        state_ = TState::Malformed;
    }
    return false;
}

bool TEventReader::Feed(std::string_view bytes) {
    if (Malformed()) {
        return false;
    }
    // The record and the listener are brought up to date before OnLine hears of the line. Lines
    // passed over under the options reach OnLine too, as they do not make the report malformed.
    const std::string tooLong = lines_.Feed(bytes, [this](std::string_view line) {
        Line(line);
        if (!Malformed() && OnLine) {
            OnLine(line);
        }
        return !Malformed();
    });
    if (!tooLong.empty()) {
        Fail(tooLong);
    }
    return !Malformed();
}

// The line is counted first, since Fail takes its number from the splitter. The splitter's length
// limit is not applied on this way in; lines from a density stream were measured by that stream's
// splitter.
bool TEventReader::FeedLine(std::string_view line) {
    if (Malformed()) {
        return false;
    }
    lines_.CountLine();
    Line(line);
    if (!Malformed() && OnLine) {
        OnLine(line);
    }
    return !Malformed();
}

void TEventReader::Finish() {
    if (Malformed()) {
        return;
    }
    if (lines_.CutOff()) {
        // The unfinished line has not been counted yet, hence the + 1, and hence no call of Fail,
        // which would name the line before it.
        problem_ = "line " + std::to_string(lines_.LineNumber() + 1) + ": the last line is cut off";
        runningWhenMalformed_ = Running();
        state_ = TState::Malformed;
        return;
    }
    // A picture may have been the last thing in the report, with no later line to close it.
    // Whether the report reached its proper end is left to Done() and Listed().
    TellPicture();
}

void TEventReader::Line(std::string_view line) {
    if (state_ == TState::Done || state_ == TState::Listed) {
        Fail(std::string("more after \"") + (state_ == TState::Listed ? "listed" : "done") + "\"");
        return;
    }
    if (state_ == TState::Header) {
        if (line != EventsHeader) {
            Fail("not the header \"" + std::string(EventsHeader) + "\"");
        }
        // Fail may just have set Malformed, and moving on to Root regardless would wipe that out.
        state_ = Malformed() ? state_ : TState::Root;
        return;
    }
    const std::vector<std::string_view> raw = Split(line);
    // Comes before the unescaping, so that a kind not known here may use escapes that are not
    // known here either.
    if (options_.PassOverUnknownKinds && !KnownKind(raw[0])) {
        return; // a newer program's news, whatever its fields hold
    }
    std::vector<std::string> fields;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        // Field numbers in messages start at 1 with the kind itself, so raw[1] is reported as
        // field 2.
        std::optional<std::string> field = UnescapeEventField(raw[i]);
        if (!field) {
            if (options_.PassOverBadPictures && IsPictureKind(raw[0])) {
                listener_->PassedOver("a broken escape in field " + std::to_string(i + 1));
                return;
            }
            Fail("a broken escape in field " + std::to_string(i + 1));
            return;
        }
        fields.push_back(std::move(*field));
    }
    // Any other kind ends the picture's lines. Telling it before Event runs means that
    // PictureTaken comes ahead of the TestEnded of an "end" line, and that Start has not yet reset
    // pictureOf_, which TellPicture needs.
    if (!IsPictureKind(raw[0])) {
        TellPicture();
    }
    Event(raw[0], fields);
}

namespace {

// "\"end\" needs 1 fields, not 2", or empty when the count is right.
std::string FieldCount(std::string_view kind, const std::vector<std::string>& fields,
                       std::size_t count) {
    return fields.size() == count ? std::string()
                                  : "\"" + std::string(kind) + "\" needs " + std::to_string(count) +
                                        " fields, not " + std::to_string(fields.size());
}

} // namespace

// The order of the branches matters. Forgiven picture lines are taken out first, so one that comes
// before "root" does not break the report; until the root is read, everything else must be "root".
void TEventReader::Event(std::string_view kind, const std::vector<std::string>& fields) {
    if (IsPictureKind(kind) && options_.PassOverBadPictures) {
        Picture(kind, fields); // out of place, it is passed over too
    } else if (state_ == TState::Root) {
        if (kind != "root") {
            Fail("\"root\" expected, not \"" + std::string(kind) + "\"");
        } else if (const std::string wrong = FieldCount(kind, fields, 1); !wrong.empty()) {
            Fail(wrong);
        } else {
            result_.RunName = fields[0];
            state_ = TState::Planning;
        }
    } else if (kind == "plan" || kind == "listed") {
        Plan(kind, fields);
    } else if (IsPictureKind(kind)) {
        Picture(kind, fields);
    } else if (kind == "start") {
        Start(fields);
    } else if (kind == "failure" || kind == "error") {
        Problem(kind, fields);
    } else if (kind == "end") {
        End(fields);
    } else if (kind == "output") {
        // What the test that ended last wrote, captured: after its "end".
        if (const std::string wrong = FieldCount(kind, fields, 1); !wrong.empty()) {
            Fail(wrong);
        } else if (state_ != TState::Between || ended_ == 0) {
            Fail("\"output\" with no ended test before it");
        } else {
            // ended_ was already raised by End, so the test that ended last is one below it. A
            // second "output" for the same test replaces the first.
            result_.Tests[ended_ - 1].Output = fields[0];
        }
    } else if (kind == "stopped" || kind == "done") {
        Finished(kind);
    } else {
        Fail("unknown event \"" + std::string(kind) + "\"");
    }
}

// Planning is left at the first "start" and not entered again, so the plan is complete before a
// test runs and the indexes told to the listener keep their meaning.
void TEventReader::Plan(std::string_view kind, const std::vector<std::string>& fields) {
    if (state_ != TState::Planning) {
        Fail("\"" + std::string(kind) + "\" after the first test started");
    } else if (const std::string wrong = FieldCount(kind, fields, kind == "plan" ? 2 : 0);
               !wrong.empty()) {
        Fail(wrong);
    } else if (kind == "listed") {
        state_ = TState::Listed;
    } else {
        TOutcomeRecord& test = result_.Tests.emplace_back();
        test.ClassPath = fields[0];
        test.Name = fields[1];
        // Copied from the run, so the owner of the record must set its density before the plan is
        // read.
        test.Density = result_.Density;
    }
}

// With two tests ended, ended_ is 2 and the third planned test, index 2, is the one that may
// start. The bound is checked before the name is looked up, as after the last test there is no
// record at that index. Only the name is compared, since the line carries no class path.
void TEventReader::Start(const std::vector<std::string>& fields) {
    if (const std::string wrong = FieldCount("start", fields, 1); !wrong.empty()) {
        Fail(wrong);
    } else if (state_ == TState::InTest) {
        Fail("\"start\" while a test is running");
    } else if (ended_ >= result_.Tests.size()) {
        Fail("\"start\" of " + fields[0] + " after every planned test ended");
    } else if (result_.Tests[ended_].Name != fields[0]) {
        Fail("\"start\" of " + fields[0] + ", not of the next planned test " +
             result_.Tests[ended_].Name);
    } else {
        state_ = TState::InTest;
        // A warning or reference in this test must not be added to a picture of the test before.
        pictureOf_ = -1;
        if (listener_) {
            listener_->TestStarted(ended_, result_.Tests[ended_]);
        }
    }
}

// The fields come as exception class, file, line, message, and are stored as class, message, file,
// line. The number is parsed only when the count is right, because otherwise fields[2] might not
// exist.
void TEventReader::Problem(std::string_view kind, const std::vector<std::string>& fields) {
    const std::string wrong = FieldCount(kind, fields, 4);
    const std::optional<std::uint32_t> place =
        wrong.empty() ? Number<std::uint32_t>(fields[2]) : std::nullopt;
    if (!wrong.empty()) {
        Fail(wrong);
    } else if (state_ != TState::InTest) {
        Fail("\"" + std::string(kind) + "\" while no test is running");
    } else if (!place) {
        Fail("\"" + fields[2] + "\" is not a line number");
    } else {
        result_.Tests[ended_].Problems.push_back(
            {kind == "failure" ? TFailureKind::Failure : TFailureKind::Error, fields[0], fields[3],
             fields[1], *place});
    }
}

// The outcome is not in the line but is worked out from the problems read since "start". As in
// Problem, the count is settled before the field is parsed.
void TEventReader::End(const std::vector<std::string>& fields) {
    const std::string wrong = FieldCount("end", fields, 1);
    const std::optional<std::int64_t> nanoseconds =
        wrong.empty() ? Number<std::int64_t>(fields[0]) : std::nullopt;
    if (!wrong.empty()) {
        Fail(wrong);
    } else if (state_ != TState::InTest) {
        Fail("\"end\" while no test is running");
    } else if (!nanoseconds) {
        Fail("\"" + fields[0] + "\" is not a duration in nanoseconds");
    } else {
        TOutcomeRecord& test = result_.Tests[ended_];
        test.Duration = std::chrono::nanoseconds(*nanoseconds);
        test.Outcome = TOutcome::Passed;
        // An error outweighs a failure whatever their order: a failure followed by an error gives
        // Error, failures alone give Failed, no problems Passed. Nothing outweighs an error, so
        // the search stops there.
        for (const TProblem& problem : test.Problems) {
            test.Outcome = TOutcome::Failed;
            if (problem.Kind == TFailureKind::Error) {
                test.Outcome = TOutcome::Error;
                break;
            }
        }
        // State and count move on before the listener is called, so Running() already answers -1
        // inside TestEnded.
        state_ = TState::Between;
        ++ended_;
        if (listener_) {
            listener_->TestEnded(ended_ - 1, test);
        }
    }
}

// "stopped" may leave planned tests unstarted, while "done" promises that all have ended. With
// five planned and three ended, "done" is refused with 2 not ended, a running test counting among
// them. The subtraction cannot wrap, as Start lets no test begin beyond the plan.
void TEventReader::Finished(std::string_view kind) {
    if (state_ == TState::InTest && kind == "stopped") {
        Fail("\"stopped\" while a test is running");
    } else if (kind == "done" && (state_ == TState::InTest || ended_ != result_.Tests.size())) {
        Fail("\"done\" with " + std::to_string(result_.Tests.size() - ended_) +
             " planned tests not ended");
    } else {
        state_ = TState::Done; // the planned tests that never started stay not run
    }
}

// Changes nothing, so a line with a fault leaves the record as it was. The test meant is ended_
// while one runs and ended_ - 1 otherwise: with two ended it is index 1 between tests and index 2
// once the third has started, and -1 before the first.
std::string TEventReader::PictureFault(std::string_view kind,
                                       const std::vector<std::string>& fields) const {
    if (std::string wrong = FieldCount(kind, fields,
                                       kind == "picture"   ? 4
                                       : kind == "warning" ? 1
                                                           : 2);
        !wrong.empty()) {
        return wrong;
    }
    // The test started last, running or not.
    const std::ptrdiff_t test = static_cast<std::ptrdiff_t>(ended_) - (Running() >= 0 ? 0 : 1);
    if (kind == "picture") {
        if (test < 0) {
            return "\"picture\" before any test started";
        }
        // No file at all is a form checked and not pictured, or one whose picture could not
        // be written: its warnings still follow.
        if (fields[1].empty() && (!fields[2].empty() || !fields[3].empty())) {
            return "\"picture\" names an overlay or a diff but no picture";
        }
        // The names come from another process. Empty ones pass, so a picture without an overlay or
        // a diff is accepted.
        if (!FileName(fields[1]) || !FileName(fields[2]) || !FileName(fields[3])) {
            return "\"picture\" names a file outside its folder";
        }
        return {};
    }
    // Also what makes Picture's use of back() valid: past this test, pictureOf_ names a test that
    // has at least one picture.
    if (pictureOf_ < 0 || pictureOf_ != test) {
        return "\"" + std::string(kind) + "\" with no picture of its test before it";
    }
    // A spelled-out "none" is refused as well; a picture without a verdict has no "reference"
    // line.
    if (kind == "reference" && VerdictOfWord(fields[0]) == TReferenceVerdict::None) {
        return "\"" + fields[0] + "\" is no reference's verdict";
    }
    return {};
}

// A "picture" opens a new record, and the "warning" and "reference" lines after it fill in that
// same record.
void TEventReader::Picture(std::string_view kind, const std::vector<std::string>& fields) {
    if (const std::string fault = PictureFault(kind, fields); !fault.empty()) {
        if (!options_.PassOverBadPictures) {
            Fail(fault);
        } else if (listener_) {
            listener_->PassedOver(fault);
        }
        return;
    }
    if (kind == "picture") {
        // The picture before may still be untold when two follow each other in one test. It must
        // be told before the new record is added, as TellPicture takes the last one in the list.
        TellPicture();
        pictureOf_ = static_cast<std::ptrdiff_t>(ended_) - (Running() >= 0 ? 0 : 1);
        TPictureRecord& picture =
            result_.Tests[static_cast<std::size_t>(pictureOf_)].Pictures.emplace_back();
        picture.Form = fields[0];
        picture.PictureFile = fields[1];
        picture.OverlayFile = fields[2];
        picture.DiffFile = fields[3];
        // Told later, once its warnings and verdict have had their chance to arrive.
        pictureUntold_ = true;
        return;
    }
    TPictureRecord& picture = result_.Tests[static_cast<std::size_t>(pictureOf_)].Pictures.back();
    if (kind == "warning") {
        picture.Warnings.push_back(fields[0]);
    } else {
        picture.Verdict = VerdictOfWord(fields[0]);
        picture.Reference = fields[1];
    }
}

// The flag makes repeated calls harmless, so callers need not know whether a picture is waiting.
// It is cleared without a listener too.
void TEventReader::TellPicture() {
    if (pictureUntold_ && listener_) {
        const auto test = static_cast<std::size_t>(pictureOf_);
        listener_->PictureTaken(test, result_.Tests[test].Pictures.back());
    }
    pictureUntold_ = false;
}

// One density of the parent's stream: its own reader, whose news this tells as the
// density's.
class TDensityEventReader::TDensity : public IEventListener {
public:
    // Both options are on: unknown kinds and faulty picture lines are passed over. The reader is
    // given `this` while the object is still being built, which works because its constructor just
    // stores the pointer. That pointer also means the object must stay at one address. `stream` is
    // kept by reference, so PassedOver sees the line number of the moment.
    TDensity(TRunRecord& result, IDensityListener& listener, int index, const TLineSplitter& stream)
        : Reader(result, this, {true, true})
        , listener_(listener)
        , index_(index)
        , stream_(stream) {}

    void TestStarted(std::size_t test, const TOutcomeRecord& record) override {
        listener_.TestStarted(index_, test, record);
    }
    void TestEnded(std::size_t test, const TOutcomeRecord& record) override {
        listener_.TestEnded(index_, test, record);
    }
    void PictureTaken(std::size_t test, const TPictureRecord& picture) override {
        listener_.PictureTaken(index_, test, picture);
    }
    void PassedOver(const std::string& fault) override {
        // Where in the parent's stream: the child's own line numbers mean nothing there.
        listener_.PassedOver(index_, "line " + std::to_string(stream_.LineNumber()) + ": " + fault);
    }

    TEventReader Reader;

private:
    IDensityListener& listener_;
    int index_;
    const TLineSplitter& stream_;
};

// The inner readers hold references into results_ and to lines_. results_ therefore gets its full
// size here and must not grow or shrink later, or those references would dangle.
TDensityEventReader::TDensityEventReader(std::vector<int> densities, IDensityListener& listener,
                                         std::size_t planned)
    : densities_(std::move(densities))
    , listener_(listener)
    , results_(densities_.size())
    , lines_(MaxDensityLineLength) {
    for (std::size_t d = 0; d < densities_.size(); ++d) {
        // Set before any line is read, as Plan copies it into each test.
        results_[d].Density = densities_[d];
        results_[d].Tests.reserve(planned);
        readers_.push_back(
            std::make_unique<TDensity>(results_[d], listener_, static_cast<int>(d), lines_));
    }
}

// Defined here because destroying the readers needs the whole of TDensity, which the header only
// declares.
TDensityEventReader::~TDensityEventReader() = default;

// A text in problem_ is itself the mark of a malformed stream. The false returned goes back
// through Line to the splitter and stops it.
bool TDensityEventReader::Fail(const std::string& what) {
    if (problem_.empty()) {
        problem_ = "line " + std::to_string(lines_.LineNumber()) + ": " + what;
    }
    return false;
}

bool TDensityEventReader::Feed(std::string_view bytes) {
    if (Malformed()) {
        return false;
    }
    if (const std::string tooLong =
            lines_.Feed(bytes, [this](std::string_view line) { return Line(line); });
        !tooLong.empty()) {
        Fail(tooLong);
    }
    return !Malformed();
}

void TDensityEventReader::Finish() {
    if (Malformed()) {
        return;
    }
    if (lines_.CutOff()) {
        problem_ = "line " + std::to_string(lines_.LineNumber() + 1) + ": the last line is cut off";
    } else if (!done_) {
        // With a cut-off line ruled out above, a count of 0 means that not a byte came.
        Fail(lines_.LineNumber() == 0 ? std::string("nothing was written")
                                      : "it ends before \"done\"");
    }
}

namespace {

// Takes one field off the front and leaves the rest untouched, tabs and escapes included. From
// "density\t144\tend\t5" two calls give "density" and "144" and leave "end\t5", a line the inner
// reader can take. Without a tab the whole line is the field and nothing is left; tab + 1 would
// then wrap to 0 and leave the line in place.
std::string_view FieldBefore(std::string_view& line) {
    const std::size_t tab = line.find('\t');
    const std::string_view field = line.substr(0, tab);
    line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
    return field;
}

} // namespace

// False stops the whole stream, so it is kept for faults of the stream itself. Trouble inside one
// density's report goes to Broke and the answer stays true.
bool TDensityEventReader::Line(std::string_view line) {
    // The splitter counts a line before handing it over, so 1 means the first line and no separate
    // state is needed for the header.
    if (lines_.LineNumber() == 1) {
        return line == DensityEventsHeader ||
               Fail("not the header \"" + std::string(DensityEventsHeader) + "\"");
    }
    if (done_) {
        return Fail("more after \"done\"");
    }
    const std::string_view kind = FieldBefore(line);
    if (kind == "done") {
        done_ = true;
        listener_.StreamDone();
        return true;
    }
    if (kind != "density" && kind != "problem") {
        return true; // a kind of line this reader does not use
    }
    const std::string_view field = FieldBefore(line);
    const std::optional<int> density = sys::NumberFrom<int>(field);
    // A field that is no number ends up at end() just as an unlisted density does, so one check
    // refuses both. If a density were listed twice, the first entry would get its lines.
    const auto at =
        density ? std::find(densities_.begin(), densities_.end(), *density) : densities_.end();
    if (at == densities_.end()) {
        return Fail("\"" + std::string(field) + "\" is not one of the densities asked for");
    }
    const auto d = static_cast<std::size_t>(at - densities_.begin());
    if (kind == "density") {
        DensityLine(d, line);
        return true;
    }
    std::optional<std::string> sentence = UnescapeEventField(line);
    // An empty sentence cannot be let through: an empty Problem means that the density has not
    // broken.
    if (!sentence || sentence->empty()) {
        return Fail("a \"problem\" without its sentence");
    }
    Broke(d, std::move(*sentence));
    return true;
}

void TDensityEventReader::DensityLine(std::size_t density, std::string_view line) {
    TEventReader& reader = readers_[density]->Reader;
    TRunRecord& result = results_[density];
    // Both are needed. A density broken by a "problem" line or by Planning has a reader that is
    // still sound, and it must take no more lines.
    if (reader.Malformed() || !result.Problem.empty()) {
        return; // that density already broke; its problem has been told
    }
    // Asked before the reader sees the line, so the size is the number of tests already kept: on
    // the fourth plan line it is 3. If the listener objects, that fourth test is not added.
    if (line.starts_with("plan\t")) {
        if (std::string cap = listener_.Planning(static_cast<int>(density), result.Tests.size());
            !cap.empty()) {
            Broke(density, std::move(cap));
            return;
        }
    }
    if (!reader.FeedLine(line)) {
        // The console program checks its children's lines before it passes them on, so
        // this is its own stream gone wrong; the other densities stand.
        Broke(density, "The report of the run at " + std::to_string(densities_[density]) +
                           " ppi is malformed: " + reader.Problem() + ".");
    }
}

// The first sentence stands, and DensityBroke is told at most once per density, after the record
// has been concluded. Running() still names the test that was under way if the reader is
// malformed, because Fail saved it.
void TDensityEventReader::Broke(std::size_t density, std::string sentence) {
    TRunRecord& result = results_[density];
    if (!result.Problem.empty()) {
        return;
    }
    result.Problem = std::move(sentence);
    ConcludeBrokenRun(result, readers_[density]->Reader.Running());
    listener_.DensityBroke(static_cast<int>(density), result);
}

} // namespace TextTestRunner
