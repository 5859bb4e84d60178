#pragma once

// Reads what the console program says while it runs the suite at several densities
// (--densities --events) as the bytes arrive, and tells a listener which test started and
// ended at which density. It comes from another process: the stream is checked line by
// line, each density's lines by that density's own event reader, and kinds of line it does
// not know are passed over, so a newer console program's additions do no harm. A picture
// line out of shape is passed over too, with a sentence: a picture must not cost a result.

#include "platform/console/EventReader.h"
#include "platform/testing/OutcomeRecord.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace GUITestRunner {

using TestFramework::TOutcomeRecord;
using TestFramework::TRunRecord;

// What a run at several densities reports as it goes; `density` is the index of the density
// in the run's list, `index` that of the test in its child's plan.
class IDensityListener {
public:
    virtual ~IDensityListener() = default;
    virtual void TestStarted(int density, std::size_t index, const TOutcomeRecord& test) = 0;
    // The test has its outcome, its time and its problems.
    virtual void TestEnded(int density, std::size_t index, const TOutcomeRecord& test) = 0;
    // The run at that density broke; the result's Problem says why, in one sentence, and its
    // unfinished tests are as a broken run's are (ConcludeBrokenRun).
    virtual void DensityBroke(int density, const TRunRecord& result) = 0;
};

class TDensityStream {
public:
    // `asked`: the tests the window asked for at each density. A density that plans more is
    // not running this window's choice: it breaks, and its further lines are not kept, so a
    // console program announcing more than that cannot fill the memory.
    TDensityStream(std::vector<int> densities, IDensityListener& listener,
                   std::size_t asked = std::numeric_limits<std::size_t>::max());
    ~TDensityStream();

    // Takes the next bytes. False once the stream is malformed; later bytes are ignored.
    bool Feed(std::string_view bytes);
    // The stream has ended: a cut-off last line or a missing "done" makes it incomplete.
    void Finish();

    // "line 3: …": what is wrong with the stream and where; empty while it is sound.
    const std::string& Problem() const { return problem_; }
    bool Malformed() const { return !problem_.empty(); }
    // The stream said "done": every density's run is accounted for.
    bool Done() const { return done_; }
    const std::vector<int>& Densities() const { return densities_; }
    // Per density, in the order of Densities(): the tests planned and their outcomes so far,
    // and the forms they pictured.
    const std::vector<TRunRecord>& Results() const { return results_; }
    // A sentence per picture, warning or reference line that was passed over, and why (the
    // first hundred), and how many were.
    const std::vector<std::string>& PictureProblems() const { return pictureProblems_; }
    std::size_t PictureProblemCount() const { return pictureProblemCount_; }

private:
    void Line(std::string_view line);
    void DensityLine(std::size_t density, std::string_view line);
    void Broke(std::size_t density, std::string sentence);
    // Why a density's picture, warning or reference line cannot be taken; empty when it can.
    std::string PictureFault(std::size_t density, std::string_view kind,
                             std::string_view line) const;
    bool Fail(const std::string& what);
    // The index of a density field in the run's list, or nothing.
    std::ptrdiff_t DensityIndex(std::string_view field) const;

    std::vector<int> densities_;
    IDensityListener& listener_;
    std::vector<TRunRecord> results_;
    std::vector<std::unique_ptr<TextTestRunner::TEventReader>> readers_;
    std::size_t asked_;
    // Per density, the test that started last (-1: none yet).
    std::vector<std::ptrdiff_t> running_;
    // Per density, the test whose picture was taken last since it started (-1: none).
    std::vector<std::ptrdiff_t> pictured_;
    std::vector<std::string> pictureProblems_;
    std::size_t pictureProblemCount_ = 0;
    std::string partial_;
    std::string problem_;
    std::size_t lineNumber_ = 0;
    bool done_ = false;
};

} // namespace GUITestRunner
