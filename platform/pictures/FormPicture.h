#pragma once

// A form as a picture, taken by the form's own painting (QWidget::render), never from the
// screen: it works offscreen, with no display and for a form that was never shown. And the
// overlay: the same picture with each control's bounds and name and its size constraints.

#include "platform/ui/Forms.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <string>
#include <string_view>

namespace pictures {

// The most pixels a picture of a form may have: a form sized by code may be anything, and
// none larger is pictured. The program's own test form at 2400 ppi, the highest density it
// accepts, is 10400 × 6160 px (64,064,000 pixels: 244 MiB as 32-bit pixels), just below.
inline constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

// A window that Qt's own scaling draws at a device pixel ratio (a form under test laid out as
// at 96 and shown at another density) holds the ratio in this property: its picture is taken
// at the ratio, in device pixels, as the screen would show it.
inline constexpr char PictureRatioProperty[] = "picturePixelRatio";

// Renders the form and its controls; creates the form's window when it has none.
QImage PictureOfForm(ui::TForm& form);
// Whether PictureOfForm can picture `form`: it has a size, and not one too large to hold.
bool Picturable(ui::TForm& form);

// `picture` (of `form`) washed out, with each control's bounds (solid blue) and name, its
// minimum size (dashed green) and maximum size (dotted red) from its top-left corner. A
// constraint of 0 (no limit) draws no edge for its side.
QImage OverlayPicture(const QImage& picture, ui::TForm& form, int density);

// The control's bounds in the form's coordinates (its parents' positions added up).
QRect BoundsInForm(const ui::TControl& control);

// A name for a control in messages: its own, or "LabeledEdit1.EditLabel" for an edit's
// caption label, or its class.
std::string ControlName(const ui::TControl& control);

// The picture as PNG. A picture of a form (RGB32) is written as 8-bit RGB by the program's
// own encoder, its rows deflated in bands on Qt's global thread pool, the calling thread
// taking its share; a picture of another format by Qt's writer.
QByteArray EncodePng(const QImage& picture);

// A PNG read back: the picture, or why there is none.
struct TDecodedPng {
    QImage Picture;
    // Empty when read; else what is wrong, to follow the file's name in a sentence: "is cut
    // short …", "is 40000 × 40000 px, more than …".
    std::string Problem;
};
// Reads any picture the program writes, up to MaxPicturePixels (Qt's own reading limit,
// 128 MiB, is passed at 1737 ppi). A file cut short or too large is told without being
// decoded, so neither Qt nor libpng has anything to say about it.
TDecodedPng DecodePng(std::string_view png);

} // namespace pictures
