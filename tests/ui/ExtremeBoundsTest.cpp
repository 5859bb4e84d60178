// Positions, sizes and spacings set in code at the ends of the 32-bit range: placing a
// label, scaling to another density and centring a form saturate instead of overflowing
// (the sanitizer build turns any overflow here into a failure).

#include "TestSupport.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdint>
#include <limits>

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

class ExtremeBounds : public uitest::TUiTest {};

TEST_F(ExtremeBounds, ALabelPlacedBeyondTheRangeStopsAtItsEnd) {
    struct TCase {
        ui::TLabelPosition Position;
        int Spacing;
        int Corner; // the edit's left and top
        int Left;   // where the label ends up
        int Top;
    };
    const TCase cases[] = {
        {ui::TLabelPosition::lpAbove, kMax, -1000, -1000, kMin},
        {ui::TLabelPosition::lpBelow, kMax, 1000, 1000, kMax},
        {ui::TLabelPosition::lpLeft, kMax, -1000, kMin, -1000 + (23 - 17) / 2},
        {ui::TLabelPosition::lpRight, kMax, 1000, kMax, 1000 + (23 - 17) / 2},
        {ui::TLabelPosition::lpAbove, kMin, 1000, 1000, kMax},
        {ui::TLabelPosition::lpRight, kMin, -1000, kMin, -1000 + (23 - 17) / 2},
    };
    for (const TCase& c : cases) {
        ui::TLabeledEdit edit(nullptr);
        edit.SetBounds(c.Corner, c.Corner, 121, 23);
        edit.SetLabelPosition(c.Position);
        edit.SetLabelSpacing(c.Spacing);
        SCOPED_TRACE(static_cast<int>(c.Position));
        EXPECT_EQ(edit.EditLabel()->Left(), c.Left);
        EXPECT_EQ(edit.EditLabel()->Top(), c.Top);
        EXPECT_EQ(edit.EditLabel()->Width(), 65) << "the label keeps its size";
    }
}

// A control whose right edge lies beyond the range: scaling keeps the left edge exact
// where it fits, and never lets the right edge wrap round to a negative width.
TEST_F(ExtremeBounds, ScalingSaturatesEdgesInsteadOfWrapping) {
    struct TCase {
        int Multiplier;
        int Divisor;
        int Left;
    };
    const TCase cases[] = {{144, 120, kMax}, {96, 120, 1600000000}, {120, 96, kMax}};
    for (const TCase& c : cases) {
        ui::TPanel panel(nullptr);
        panel.SetBounds(2000000000, -2000000000, 2000000000, 2000000000);
        panel.ChangeScale(c.Multiplier, c.Divisor);
        SCOPED_TRACE(c.Multiplier);
        EXPECT_EQ(panel.Left(), c.Left);
        EXPECT_GE(panel.Width(), 0);
        EXPECT_LE(std::int64_t{panel.Left()} + panel.Width(), kMax);
        EXPECT_GE(panel.Height(), 0);
    }
}

TEST_F(ExtremeBounds, AFormCentredWithTheSmallestWidthStaysOnTheScreensSide) {
    auto* form = new ui::TForm(ui::Application);
    form->SetBounds(0, 0, kMin, kMin);
    form->SetPosition(ui::poScreenCenter);
    form->Show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form->Left(), area.x() + (std::int64_t{area.width()} - kMin) / 2);
    EXPECT_EQ(form->Top(), area.y() + (std::int64_t{area.height()} - kMin) / 2);
    delete form;
}

} // namespace
