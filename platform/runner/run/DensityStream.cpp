#include "platform/runner/run/DensityStream.h"

#include <algorithm>

namespace GUITestRunner {

namespace {

// The sentences about picture lines passed over that are kept: a stream full of them
// must not fill the memory.
constexpr std::size_t MaxPictureProblems = 100;

} // namespace

TDensityStream::TDensityStream(std::vector<int> densities, IDensityListener& listener,
                               std::size_t asked)
    : listener_(listener)
    , asked_(asked)
    // Room for the tests asked for, at most a million a density: more is no plan of ours.
    , reader_(std::move(densities), *this, std::min<std::size_t>(asked, 1 << 20)) {}

void TDensityStream::PassedOver(int density, const std::string& fault) {
    if (++pictureProblemCount_ > MaxPictureProblems) {
        return;
    }
    pictureProblems_.push_back("A picture line of the run at " +
                               std::to_string(Densities()[static_cast<std::size_t>(density)]) +
                               " ppi was passed over: " + fault + ".");
}

std::string TDensityStream::Planning(int density, std::size_t planned) {
    if (planned < asked_) {
        return {};
    }
    return "The run at " + std::to_string(Densities()[static_cast<std::size_t>(density)]) +
           " ppi planned more than the " + std::to_string(asked_) + " test" +
           (asked_ == 1 ? "" : "s") + " asked for.";
}

} // namespace GUITestRunner
