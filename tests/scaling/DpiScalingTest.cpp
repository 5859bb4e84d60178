/*
 * Checks the conversion of size constraints between the fixed design density of 120 and the
 * density of the screen in use. ScaleValue does the arithmetic for one number, and
 * ScaleConstraints applies it to the four limits of a control through setters that may move a
 * partner limit. Most tests load limits with probes::Put, clear the probe's counter, scale, then
 * compare both the values and the number of notifications. The last fixture swaps the global
 * ui::Screen to try several densities and puts the former one back afterwards.
 */
#include "scaling/DpiScaling.h"

#include "ControlProbes.h"
#include "platform/ui/Screen.h"

#include "tests/common/ParamNames.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using DpiScaling::ScaleConstraints;
using DpiScaling::ScaleValue;
using probes::PlainControl;
using probes::Values;
using probes::WindowedControl;
using Index = ui::TSizeConstraints::TIndex;

// The product is divided and rounded to the nearest whole number, halves going up for positive
// values: 3 * 96 / 120 = 2.4 gives 2, 101 * 96 / 120 = 80.8 gives 81, and 2 * 120 / 96 = 2.5 gives
// 3.
TEST(ScaleValue, IsMulDivAsItComes) {
    EXPECT_EQ(ScaleValue(120, 96, 120), 96);
    EXPECT_EQ(ScaleValue(480, 96, 120), 384);
    EXPECT_EQ(ScaleValue(384, 120, 96), 480);
    EXPECT_EQ(ScaleValue(3, 96, 120), 2);
    EXPECT_EQ(ScaleValue(101, 96, 120), 81);
    EXPECT_EQ(ScaleValue(2, 120, 96), 3);
    // There and back is not always exact: 2 -> 1.6 -> 2, then 2 -> 2.5 -> 3.
    EXPECT_EQ(ScaleValue(ScaleValue(2, 96, 120), 120, 96), 3);
    // A zero divisor and a result too large for an int both give -1, so a caller has to tell this
    // marker from a size; the constraint setters refuse negative values.
    EXPECT_EQ(ScaleValue(480, 96, 0), -1);
    EXPECT_EQ(ScaleValue(2147483647, 120, 96), -1);
}

// Scales in one fixed order, as a helper that ignored the direction would.
void ScaleInFixedOrder(ui::TControl& control, std::array<Index, 4> order, int newPPI, int oldPPI) {
    // Each value is read just before it is written, not taken from a snapshot, so a partner moved
    // by an earlier Set is picked up already scaled and scaled again. Zero means no limit and is
    // skipped.
    for (Index index : order) {
        const int value = control.Constraints().Get(index);
        if (value != 0) {
            control.Constraints().Set(index, ScaleValue(value, newPPI, oldPPI));
        }
    }
}
// Maximum first on each axis. This suits growing, because the raised maximum makes room before the
// minimum follows.
constexpr std::array<Index, 4> kGrowingOrder = {Index::MaxHeight, Index::MinHeight, Index::MaxWidth,
                                                Index::MinWidth};
// Minimum first on each axis. This suits shrinking, because the minimum is out of the way before
// the maximum comes down.
constexpr std::array<Index, 4> kShrinkingOrder = {Index::MinHeight, Index::MaxHeight,
                                                  Index::MinWidth, Index::MaxWidth};

// The counter is cleared after Put, whose own writes also notify. MaxWidth is 0 and stays
// unlimited in both directions, so it adds no notification.
TEST(ScaleConstraints, WorkedExampleThereAndBack) {
    PlainControl form;
    probes::Put(form, {480, 480, 0, 480});
    form.notifications = 0;

    ScaleConstraints(&form, 96, 120);
    EXPECT_EQ(probes::Read(form), (Values{384, 384, 0, 384}));
    EXPECT_EQ(form.notifications, 3) << "three non-zero values, each written once";

    ScaleConstraints(&form, 120, 96);
    EXPECT_EQ(probes::Read(form), (Values{480, 480, 0, 480}));
    EXPECT_EQ(form.notifications, 6);
}

TEST(ScaleConstraints, AFixedOrderWouldLetTheSetterDragAPartnerThatIsThenScaledTwice) {
    // The results that choosing the order by direction avoids: the setter drags the
    // partner along, and the partner is then scaled a second time. ScaleConstraints itself
    // gives 384/384/0/384 and 480/480/0/480 (WorkedExampleThereAndBack).
    PlainControl shrunkGrowing;
    probes::Put(shrunkGrowing, {480, 480, 0, 480});
    // MaxHeight goes from 480 to 384 and pulls MinHeight down to 384; MinHeight is then scaled
    // again, 384 * 96 / 120 = 307.2, giving 307. The width has no maximum, so MinWidth ends
    // correctly at 384.
    ScaleInFixedOrder(shrunkGrowing, kGrowingOrder, 96, 120);
    EXPECT_EQ(probes::Read(shrunkGrowing), (Values{384, 307, 0, 384}));

    PlainControl grownShrinking;
    probes::Put(grownShrinking, {384, 384, 0, 384});
    // MinHeight goes from 384 to 480 and pushes MaxHeight up to 480, which is then scaled again to
    // 600.
    ScaleInFixedOrder(grownShrinking, kShrinkingOrder, 120, 96);
    EXPECT_EQ(probes::Read(grownShrinking), (Values{600, 480, 0, 480}));

    PlainControl control;
    probes::Put(control, {120, 0, 120, 120});
    // The same effect on the width: MaxWidth 96 drags MinWidth to 96, and 76.8 rounds to 77. In
    // the growing run below, MinWidth 120 drags MaxWidth to 120, which then becomes 150.
    ScaleInFixedOrder(control, kGrowingOrder, 96, 120);
    EXPECT_EQ(control.Constraints().MinWidth(), 77);
    probes::Put(control, {96, 0, 96, 96});
    ScaleInFixedOrder(control, kShrinkingOrder, 120, 96);
    EXPECT_EQ(control.Constraints().MaxWidth(), 150);
}

struct ScaleCase {
    const char* description;
    Values before;
    int newPPI;
    int oldPPI;
    Values after;
    // Counts writes that really change a value. In "pair rounds together", 3 becomes 2 but the
    // minimum 2 scales to 1.6 and rounds back to 2, so only one is expected.
    int notifications;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.description;
}

class ScaleConstraintsCases : public ::testing::TestWithParam<ScaleCase> {};

// Overflow differs here from ScaleValue: 2000000000 * 144 / 120 exceeds an int, and the limit
// becomes 2147483647 instead of -1. A small limit may also round to 0 and so stop limiting, as 1 *
// 40 / 120 does.
TEST_P(ScaleConstraintsCases, GiveEachValueScaledOnItsOwn) {
    const ScaleCase& c = GetParam();
    PlainControl control;
    probes::Put(control, c.before);
    control.notifications = 0;

    ScaleConstraints(&control, c.newPPI, c.oldPPI);

    EXPECT_EQ(probes::Read(control), c.after);
    EXPECT_EQ(control.notifications, c.notifications);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleConstraintsCases,
    ::testing::Values(
        ScaleCase{"control shrinks", {120, 0, 120, 120}, 96, 120, {96, 0, 96, 96}, 3},
        ScaleCase{"control grows back", {96, 0, 96, 96}, 120, 96, {120, 0, 120, 120}, 3},
        ScaleCase{"equal densities 120", {480, 480, 0, 480}, 120, 120, {480, 480, 0, 480}, 0},
        ScaleCase{"equal densities 96", {96, 0, 96, 96}, 96, 96, {96, 0, 96, 96}, 0},
        ScaleCase{"all zero shrinking", {0, 0, 0, 0}, 96, 120, {0, 0, 0, 0}, 0},
        ScaleCase{"all zero growing", {0, 0, 0, 0}, 144, 96, {0, 0, 0, 0}, 0},
        ScaleCase{"only minimum width", {0, 0, 0, 480}, 96, 120, {0, 0, 0, 384}, 1},
        ScaleCase{"only maximum height", {480, 0, 0, 0}, 144, 120, {576, 0, 0, 0}, 1},
        ScaleCase{"rounds to no limit", {1, 0, 0, 0}, 40, 120, {0, 0, 0, 0}, 1},
        ScaleCase{"no limit stays", {0, 0, 0, 0}, 120, 40, {0, 0, 0, 0}, 0},
        ScaleCase{"pair rounds together", {3, 2, 0, 0}, 96, 120, {2, 2, 0, 0}, 1},
        ScaleCase{"overflow becomes the largest",
                  {2000000000, 1900000000, 0, 0},
                  144,
                  120,
                  {2147483647, 2147483647, 0, 0},
                  2},
        ScaleCase{"huge shrink", {2147483647, 1, 0, 0}, 1, 2147483647, {1, 0, 0, 0}, 2}),
    testnames::ByDescription());

TEST(ScaleConstraints, AbsentControlOrMeaninglessDensityChangesNothing) {
    ScaleConstraints(nullptr, 96, 120); // must simply return

    PlainControl control;
    probes::Put(control, {480, 480, 0, 480});
    control.notifications = 0;
    // Zero and negative densities are tried on either side. The control must be left alone before
    // any write, since even a partial scaling would show in the values or the counter.
    for (const auto& [newPPI, oldPPI] :
         {std::pair{96, 0}, std::pair{0, 120}, std::pair{-96, 120}, std::pair{96, -120}}) {
        ScaleConstraints(&control, newPPI, oldPPI);
    }
    EXPECT_EQ(probes::Read(control), (Values{480, 480, 0, 480}));
    EXPECT_EQ(control.notifications, 0);
}

// The window must exist before scaling, because a windowed control does not re-apply its size
// without one. With minimum and maximum equal, the size has one permitted value: the lowered
// maximum forces 120 down to 96, and the raised minimum forces it back up to 120.
TEST(ScaleConstraints, ResizesAWindowedControlUnderItsNewConstraints) {
    WindowedControl panel;
    panel.SetBounds(0, 0, 120, 120);
    probes::Put(panel, {120, 120, 120, 120});
    panel.HandleNeeded();

    ScaleConstraints(&panel, 96, 120);
    EXPECT_EQ(panel.Width(), 96);
    EXPECT_EQ(panel.Height(), 96);
    ScaleConstraints(&panel, 120, 96);
    EXPECT_EQ(panel.Width(), 120);
    EXPECT_EQ(panel.Height(), 120);
}

TEST(ScaleConstraints, PropertyEachValueScaledOnItsOwnNoPartnerDragged) {
    // The fixed seed repeats the same sequence on each run, so a failing set can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> density(1, 600);
    // A maximum is at most 100000 + 100000, and 200000 * 600 / 1 = 120000000 still fits an int.
    // ScaleValue therefore never returns its overflow marker here and can serve as the expected
    // value.
    std::uniform_int_distribution<int> size(0, 100000);
    std::bernoulli_distribution noLimit(0.2);

    for (int round = 0; round < 20000; ++round) {
        const int newPPI = density(random);
        const int oldPPI = density(random);
        // A valid set: each maximum is 0 or not below its minimum.
        auto pair = [&](int& maximum, int& minimum) {
            minimum = noLimit(random) ? 0 : size(random);
            maximum = noLimit(random) ? 0 : minimum + size(random);
        };
        Values before{};
        pair(before.maxHeight, before.minHeight);
        pair(before.maxWidth, before.minWidth);

        PlainControl control;
        probes::Put(control, before);
        control.notifications = 0;
        ScaleConstraints(&control, newPPI, oldPPI);

        // Zero is kept apart as "no limit"; other values are scaled from the original set,
        // independently of their partner.
        auto scaled = [&](int v) {
            return v == 0 ? 0 : ScaleValue(v, newPPI, oldPPI);
        };
        const Values expected{scaled(before.maxHeight), scaled(before.minHeight),
                              scaled(before.maxWidth), scaled(before.minWidth)};
        // Each effective write notifies once; a dragged partner would show as a value
        // that differs from its own scaling.
        const int changed =
            (expected.maxHeight != before.maxHeight) + (expected.minHeight != before.minHeight) +
            (expected.maxWidth != before.maxWidth) + (expected.minWidth != before.minWidth);
        ASSERT_EQ(probes::Read(control), expected)
            << "from " << before << " at " << oldPPI << " to " << newPPI;
        ASSERT_EQ(control.notifications, changed);
    }
}

// The two densities: the design one is fixed, the run-time one is the screen's.
class DensityTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = ui::Screen; }
    void UseScreen(int ppi) {
        // The assignment frees the screen of the previous round, so the global pointer is moved to
        // the new one straight after.
        screen_ = std::make_unique<ui::TScreen>(ppi);
        ui::Screen = screen_.get();
    }
    // Runs before the fixture's members are destroyed, so the global no longer points at screen_
    // when that is freed.
    void TearDown() override { ui::Screen = saved_; }

private:
    ui::TScreen* saved_ = nullptr;
    std::unique_ptr<ui::TScreen> screen_;
};

TEST_F(DensityTest, NeedsScalingExactlyWhenTheDisplayIsNot120) {
    EXPECT_EQ(DpiScaling::DesignPixelsPerInch(), 120);
    // 121 shows that the comparison is exact: one pixel per inch away from the design density
    // already calls for scaling.
    for (const auto& [ppi, needs] :
         {std::pair{120, false}, std::pair{96, true}, std::pair{144, true}, std::pair{121, true}}) {
        UseScreen(ppi);
        EXPECT_EQ(DpiScaling::RuntimePixelsPerInch(), ppi);
        EXPECT_EQ(DpiScaling::NeedsScaling(), needs) << ppi;
    }
}

} // namespace
