#pragma once

// A new picture against its reference, pixel by pixel: how many pixels differ, and a diff
// picture that shows where (the new picture faded, the changed pixels in magenta).

#include <QImage>

#include <cstdint>

namespace pictures {

// A pixel differs when one of its channels differs by more than this (of 255): the last
// bit of anti-aliasing is not a change a reviewer can see.
inline constexpr int ChannelTolerance = 8;

struct TPictureDifference {
    bool SameSize = true;
    std::int64_t Pixels = 0; // pixels that differ
    std::int64_t Total = 0;  // pixels compared
    QImage Diff;             // null when the sizes differ

    // The share of pixels that differ, in percent.
    double Percent() const { return Total > 0 ? 100.0 * double(Pixels) / double(Total) : 0.0; }
};

TPictureDifference ComparePictures(const QImage& picture, const QImage& reference);

} // namespace pictures
