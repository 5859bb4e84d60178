/*
 * Compares two pictures of equal size pixel by pixel, counting the pixels beyond the tolerance and
 * painting a diff picture in the same pass.
 */
#include "platform/pictures/PictureCompare.h"

#include <cstdlib>

namespace pictures {

TPictureDifference ComparePictures(const QImage& picture, const QImage& reference) {
    TPictureDifference result;
    if (picture.size() != reference.size()) {
        // Pixels and Total stay 0 here, so Percent() gives 0 as well: callers must look at
        // SameSize before they trust the share.
        result.SameSize = false;
        return result;
    }
    // One 32-bit format for both lets the rows be read as QRgb, whatever format the pictures came
    // in.
    const QImage left = picture.convertToFormat(QImage::Format_RGB32);
    const QImage right = reference.convertToFormat(QImage::Format_RGB32);
    result.Diff = QImage(left.size(), QImage::Format_RGB32);
    result.Total = std::int64_t{left.width()} * left.height();
    for (int y = 0; y < left.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.Diff.scanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const bool differs = std::abs(qRed(a[x]) - qRed(b[x])) > ChannelTolerance ||
                                 std::abs(qGreen(a[x]) - qGreen(b[x])) > ChannelTolerance ||
                                 std::abs(qBlue(a[x]) - qBlue(b[x])) > ChannelTolerance;
            if (differs) {
                ++result.Pixels;
                out[x] = qRgb(255, 0, 200);
            } else {
                // The picture faded to a light grey, so that the changes stand out.
                const int grey = 200 + qGray(a[x]) * 55 / 255;
                // The grey runs from 200 for black to 255 for white.
                out[x] = qRgb(grey, grey, grey);
            }
        }
    }
    return result;
}

} // namespace pictures
