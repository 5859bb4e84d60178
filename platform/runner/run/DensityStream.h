#pragma once

// Reads what the console program says while it runs the suite at several densities
// (--densities --events) as the bytes arrive, by the console's own reader of the stream, and
// tells a listener which test started and ended at which density. What the window adds: kinds
// of line it does not know are passed over, so a newer console program's additions do no
// harm; a picture line out of shape is passed over with a sentence (a picture must not cost a
// result); and a density that plans more tests than the window asked for breaks.

#include "platform/console/EventReader.h"
#include "platform/testing/OutcomeRecord.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace GUITestRunner {

using TestFramework::TOutcomeRecord;
using TestFramework::TRunRecord;
// What a run at several densities reports as it goes, as the console's reader tells it.
using TextTestRunner::IDensityListener;

class TDensityStream : private IDensityListener {
public:
    // `asked`: the tests the window asked for at each density. A density that plans more is
    // not running this window's choice: it breaks, and its further lines are not kept, so a
    // console program announcing more than that cannot fill the memory.
    TDensityStream(std::vector<int> densities, IDensityListener& listener,
                   std::size_t asked = std::numeric_limits<std::size_t>::max());

    // Takes the next bytes. False once the stream is malformed; later bytes are ignored.
    bool Feed(std::string_view bytes) { return reader_.Feed(bytes); }
    // The stream has ended: a cut-off last line or a missing "done" makes it incomplete.
    void Finish() { reader_.Finish(); }

    // "line 3: …": what is wrong with the stream and where; empty while it is sound.
    const std::string& Problem() const { return reader_.Problem(); }
    bool Malformed() const { return reader_.Malformed(); }
    // The stream said "done": every density's run is accounted for.
    bool Done() const { return reader_.Done(); }
    const std::vector<int>& Densities() const { return reader_.Densities(); }
    // Per density, in the order of Densities(): the tests planned and their outcomes so far,
    // and the forms they pictured.
    const std::vector<TRunRecord>& Results() const { return reader_.Results(); }
    // A sentence per picture, warning or reference line that was passed over, and why (the
    // first hundred), and how many were.
    const std::vector<std::string>& PictureProblems() const { return pictureProblems_; }
    std::size_t PictureProblemCount() const { return pictureProblemCount_; }

private:
    void TestStarted(int density, std::size_t index, const TOutcomeRecord& test) override {
        listener_.TestStarted(density, index, test);
    }
    void TestEnded(int density, std::size_t index, const TOutcomeRecord& test) override {
        listener_.TestEnded(density, index, test);
    }
    void DensityBroke(int density, const TRunRecord& result) override {
        listener_.DensityBroke(density, result);
    }
    void PassedOver(int density, const std::string& fault) override;
    std::string Planning(int density, std::size_t planned) override;

    IDensityListener& listener_;
    std::size_t asked_;
    std::vector<std::string> pictureProblems_;
    std::size_t pictureProblemCount_ = 0;
    TextTestRunner::TDensityEventReader reader_; // last: it tells the members above
};

} // namespace GUITestRunner
