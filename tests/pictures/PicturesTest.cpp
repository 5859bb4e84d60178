// Pictures of forms: taken by the form's own painting (a form never shown included), the
// overlay's boxes where the bounds and constraints are, and the comparison with a
// reference pixel by pixel.

#include "Fixture.h"
#include "platform/pictures/FormPicture.h"
#include "platform/pictures/PictureCompare.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <set>

namespace {

using picturetest::MakeForm;

const char* const LabelAndEdit = R"(  object Label1: TLabel
    Left = 10
    Top = 20
    Width = 120
    Height = 24
    Caption = 'Name:'
  end
  object Edit1: TEdit
    Left = 140
    Top = 20
    Width = 150
    Height = 24
    Text = 'text'
  end
)";

std::size_t Colours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seen.insert(image.pixel(x, y));
        }
    }
    return seen.size();
}

// Whether any pixel of the rectangle differs from the colour at its top-left corner.
bool HasInk(const QImage& image, QRect area) {
    const QRgb background = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

TEST(FormPicture, ANeverShownFormIsPicturedAtItsSizeWithItsControlsDrawn) {
    auto form = MakeForm(LabelAndEdit);
    ASSERT_FALSE(form->HandleAllocated());
    const QImage picture = pictures::PictureOfForm(*form);
    ASSERT_EQ(picture.size(), QSize(300, 200));
    EXPECT_FALSE(form->View()->isVisible()); // taken without showing it
    // The label's text and the edit's frame are painted where the controls are; the empty
    // lower half is plain background.
    EXPECT_TRUE(HasInk(picture, QRect(10, 20, 120, 24)));
    EXPECT_TRUE(HasInk(picture, QRect(140, 20, 150, 24)));
    EXPECT_FALSE(HasInk(picture, QRect(0, 100, 300, 100)));
    EXPECT_GT(Colours(picture), 4u);
}

TEST(FormPicture, TheSameFormGivesTheSamePixelsTwice) {
    auto first = MakeForm(LabelAndEdit);
    auto second = MakeForm(LabelAndEdit);
    EXPECT_EQ(pictures::PictureOfForm(*first), pictures::PictureOfForm(*second));
}

TEST(FormPicture, PngRoundTripKeepsEveryPixel) {
    auto form = MakeForm(LabelAndEdit);
    const QImage picture = pictures::PictureOfForm(*form);
    QByteArray png = pictures::EncodePng(picture);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), picture);
}

// Every pixel a different colour from its neighbours (no run for deflate to shorten), the
// density set as a rendered picture's is.
QImage Noisy(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(3780);
    return image;
}

// The encoder deflates a picture in bands of rows: one pixel, one row, one band, a band and
// a row, many bands of a wide picture and of a tall narrow one all read back as they were,
// by Qt and by the program's own reader, with their density.
TEST(FormPicture, PngOfAnySizeReadsBackPixelForPixel) {
    for (const QSize size : {QSize(1, 1), QSize(700, 1), QSize(300, 145), QSize(300, 146),
                             QSize(1201, 333), QSize(3, 20000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const QImage picture = Noisy(size);
        QByteArray png = pictures::EncodePng(picture);
        QBuffer buffer(&png);
        QImageReader reader(&buffer, "png");
        const QImage read = reader.read();
        ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), picture);
        EXPECT_EQ(read.dotsPerMeterX(), 5669);
        EXPECT_EQ(read.dotsPerMeterY(), 3780);
        const pictures::TDecodedPng decoded =
            pictures::DecodePng(std::string_view(png.constData(), std::size_t(png.size())));
        ASSERT_EQ(decoded.Problem, "");
        EXPECT_EQ(decoded.Picture.convertToFormat(QImage::Format_RGB32), picture);
    }
}

// Flat pictures of forms shrink to a hundredth of their pixels' bytes, and pictures of other
// formats keep what they hold (here: their transparency).
TEST(FormPicture, PngOfAFlatPictureIsSmallAndOtherFormatsKeepTheirAlpha) {
    QImage flat(1000, 800, QImage::Format_RGB32);
    flat.fill(qRgb(239, 239, 239));
    EXPECT_LT(pictures::EncodePng(flat).size(), 1000 * 800 * 3 / 100);

    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(qRgba(10, 20, 30, 40));
    QByteArray png = pictures::EncodePng(clear);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_ARGB32).pixel(5, 5),
              qRgba(10, 20, 30, 40));
}

TEST(FormOverlay, DrawsBoundsMinimumAndMaximumInTheirOwnColoursWhereTheyAre) {
    auto form = MakeForm(LabelAndEdit);
    ui::TControl& edit = form->Find("Edit1");
    // Set before the window exists: the edit keeps its 150 × 24, so the boxes differ from it.
    edit.Constraints().SetMinWidth(100);
    edit.Constraints().SetMinHeight(40);
    edit.Constraints().SetMaxWidth(130);
    const QImage picture = pictures::PictureOfForm(*form);
    const QImage overlay = pictures::OverlayPicture(picture, *form, 96);
    ASSERT_EQ(overlay.size(), picture.size());
    const QRgb bounds = qRgb(0x1f, 0x5f, 0xbf);
    const QRgb minimum = qRgb(0x12, 0x8a, 0x2e);
    const QRgb maximum = qRgb(0xc8, 0x1e, 0x3c);
    // The edit's right edge at x = 140 + 150 - 1, below its name tag.
    EXPECT_EQ(overlay.pixel(289, 40), bounds);
    // The minimum box reaches 40 px down: its bottom edge at y = 20 + 40 - 1 has dashes.
    int minPixels = 0;
    for (int x = 140; x < 240; ++x) {
        minPixels += overlay.pixel(x, 58) == minimum || overlay.pixel(x, 59) == minimum ||
                     overlay.pixel(x, 60) == minimum;
    }
    EXPECT_GT(minPixels, 30);
    // Only the maximum width is set: one dotted edge at x = 140 + 130 - 1, the control's height.
    int maxPixels = 0;
    for (int y = 20; y < 44; ++y) {
        maxPixels += overlay.pixel(269, y) == maximum || overlay.pixel(270, y) == maximum;
    }
    EXPECT_GT(maxPixels, 6);
    EXPECT_NE(overlay.pixel(269, 80), maximum); // no edge below the control
}

// The overlay's wash is QPainter's own blend of white at 140/255 over the picture, pixel for
// pixel, on every colour a noisy picture has: compared where the overlay draws nothing (below
// the controls, inside the form's bounds box), and its density is the picture's.
TEST(FormOverlay, WashesThePictureOutAsQPainterBlendsWhiteOverIt) {
    auto form = MakeForm(LabelAndEdit);
    const QImage picture = Noisy(pictures::PictureOfForm(*form).size());
    const QImage overlay = pictures::OverlayPicture(picture, *form, 96);
    QImage blended = picture.copy();
    {
        QPainter painter(&blended);
        painter.fillRect(blended.rect(), QColor(255, 255, 255, 140));
    }
    const QRect untouched(4, 60, 292, 136);
    EXPECT_EQ(overlay.copy(untouched), blended.copy(untouched));
    EXPECT_NE(overlay.copy(QRect(140, 20, 150, 24)), blended.copy(QRect(140, 20, 150, 24)));
    EXPECT_EQ(overlay.dotsPerMeterX(), picture.dotsPerMeterX());
}

// Pictures are made on blocks kept from pictures gone: one made after another of its size
// was dropped, or while another is kept, holds its own pixels.
TEST(FormPicture, PicturesOnReusedBlocksHoldTheirOwnPixels) {
    auto form = MakeForm(LabelAndEdit);
    const QImage first = pictures::PictureOfForm(*form);
    const QImage kept = first.copy();
    QImage overlay = pictures::OverlayPicture(first, *form, 96);
    overlay = QImage(); // its block is given back
    const QImage second = pictures::OverlayPicture(first, *form, 96);
    const QImage third = pictures::PictureOfForm(*form);
    EXPECT_EQ(first, kept);
    EXPECT_EQ(third, kept);
    EXPECT_NE(second, kept);
    EXPECT_NE(second.constBits(), first.constBits());
    EXPECT_NE(third.constBits(), second.constBits());
}

TEST(FormOverlay, NamesAnEditsCaptionLabelAfterItsEdit) {
    auto form = MakeForm(R"(  object LabeledEdit1: TLabeledEdit
    Left = 100
    Top = 20
    Width = 150
    Height = 24
    EditLabel.Caption = 'Caption:'
    LabelPosition = lpLeft
  end
)");
    auto& edit = dynamic_cast<ui::TLabeledEdit&>(form->Find("LabeledEdit1"));
    EXPECT_EQ(pictures::ControlName(*edit.EditLabel()), "LabeledEdit1.EditLabel");
    EXPECT_EQ(pictures::ControlName(edit), "LabeledEdit1");
    EXPECT_EQ(pictures::ControlName(*form), "TFixtureForm");
}

QImage Plain(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(PictureCompare, CountsChangedPixelsAndMarksThemInTheDiff) {
    const QImage reference = Plain({40, 10}, qRgb(200, 200, 200));
    QImage picture = reference;
    picture.setPixel(3, 4, qRgb(0, 0, 0));
    picture.setPixel(30, 9, qRgb(200, 200, 200 - pictures::ChannelTolerance)); // within tolerance
    picture.setPixel(31, 9, qRgb(200, 200 + 40, 200));
    const pictures::TPictureDifference difference = pictures::ComparePictures(picture, reference);
    ASSERT_TRUE(difference.SameSize);
    EXPECT_EQ(difference.Pixels, 2);
    EXPECT_EQ(difference.Total, 400);
    EXPECT_DOUBLE_EQ(difference.Percent(), 0.5);
    EXPECT_EQ(difference.Diff.pixel(3, 4), qRgb(255, 0, 200));
    EXPECT_EQ(difference.Diff.pixel(31, 9), qRgb(255, 0, 200));
    EXPECT_NE(difference.Diff.pixel(30, 9), qRgb(255, 0, 200));
    EXPECT_NE(difference.Diff.pixel(0, 0), qRgb(255, 0, 200));
}

// Each channel on its own, either way: off by the tolerance is the same pixel, one more is a
// changed one.
TEST(PictureCompare, EachChannelIsAllowedTheToleranceAndNoMore) {
    const int tolerance = pictures::ChannelTolerance;
    const QImage reference = Plain({3, 2}, qRgb(100, 100, 100));
    for (const int off : {-(tolerance + 1), -tolerance, tolerance, tolerance + 1}) {
        QImage picture = reference;
        picture.setPixel(0, 0, qRgb(100 + off, 100, 100));
        picture.setPixel(1, 0, qRgb(100, 100 + off, 100));
        picture.setPixel(2, 0, qRgb(100, 100, 100 + off));
        const pictures::TPictureDifference difference =
            pictures::ComparePictures(picture, reference);
        EXPECT_EQ(difference.Pixels, std::abs(off) > tolerance ? 3 : 0) << "off by " << off;
    }
}

TEST(PictureCompare, IdenticalPicturesDifferNowhereAndOtherSizesAreNotCompared) {
    const QImage reference = Plain({20, 20}, qRgb(10, 20, 30));
    EXPECT_EQ(pictures::ComparePictures(reference, reference).Pixels, 0);
    const pictures::TPictureDifference other =
        pictures::ComparePictures(Plain({20, 21}, qRgb(10, 20, 30)), reference);
    EXPECT_FALSE(other.SameSize);
    EXPECT_TRUE(other.Diff.isNull());
}

} // namespace
