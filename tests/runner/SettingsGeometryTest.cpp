// The window's saved geometry made safe: carried to another pixel density with MulDiv, and
// brought onto a screen whatever 32-bit values a settings file held.

#include "platform/runner/settings/SettingsGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using GUITestRunner::ReachablePlacement;
using GUITestRunner::TPlacement;
using GUITestRunner::TRunnerSettings;
using GUITestRunner::TScreenArea;

namespace {

// With the usual 32-bit int these are -2147483648 and 2147483647, the hardest values a settings
// file can hold in an int field.
constexpr int Min = std::numeric_limits<int>::min();
constexpr int Max = std::numeric_limits<int>::max();

// A laptop panel with a second monitor to its right.
constexpr TScreenArea Panel{0, 0, 1920, 1040};
// It starts at 1920, just where Panel ends, so a window can lie across both. One at Left 1800 with
// Width 400 has 120 columns on Panel and 280 here.
constexpr TScreenArea Monitor{1920, 0, 1280, 1024};

// Left and Top are widened to 64 bits before the size is added, so that Max + Max gives a true sum
// and not an overflow. Touching the far edge counts as fitting. The checks on Width and Height are
// needed because an empty or negative size would otherwise pass the edge comparisons.
bool FitsOn(const TPlacement& p, const TScreenArea& s) {
    return std::int64_t{p.Left} >= s.Left && std::int64_t{p.Top} >= s.Top &&
           std::int64_t{p.Left} + p.Width <= std::int64_t{s.Left} + s.Width &&
           std::int64_t{p.Top} + p.Height <= std::int64_t{s.Top} + s.Height && p.Width > 0 &&
           p.Height > 0;
}

} // namespace

// Pulling in keeps the size: 1800 + 400 passes 1920, so Left becomes 1920 - 400 = 1520. Centring
// on Panel gives (1920 - 400) / 2 = 760 and (1040 - 300) / 2 = 370, the pair that recurs in the
// table.
TEST(ReachablePlacement, MovesAndShrinksOnlyAsFarAsNeeded) {
    const std::vector<TScreenArea> one = {Panel};
    const std::vector<TScreenArea> two = {Panel, Monitor};
    struct TCase {
        const char* Name;
        // Null selects the list named none below.
        const std::vector<TScreenArea>* Screens;
        TPlacement In;
        TPlacement Out;
    };
    const std::vector<TCase> cases = {
        {"on screen: stays", &one, {15, 25, 400, 300}, {15, 25, 400, 300}},
        {"on the second screen: stays", &two, {2000, 100, 400, 300}, {2000, 100, 400, 300}},
        {"over the right edge: pulled in", &one, {1800, 100, 400, 300}, {1520, 100, 400, 300}},
        {"over the top edge: pulled down", &one, {100, -50, 400, 300}, {100, 0, 400, 300}},
        {"mostly on the second: moved onto it", &two, {1800, 100, 400, 300}, {1920, 100, 400, 300}},
        {"larger than the screen: shrunk to it",
         &one,
         {10, 10, 100000, 100000},
         {0, 0, 1920, 1040}},
        {"off every screen: centred on the first",
         &two,
         {-5000, -5000, 400, 300},
         {760, 370, 400, 300}},
        {"monitor removed: centred", &one, {2000, 100, 400, 300}, {760, 370, 400, 300}},
        {"maximized stays maximized", &one, {-9000, 0, 400, 300, true}, {760, 370, 400, 300, true}},
        {"Left near the 32-bit top", &one, {2147483000, 20, 400, 300}, {760, 370, 400, 300}},
        {"Left+Width past 32 bits", &one, {Max, Max, Max, Max}, {0, 0, 1920, 1040}},
        {"Left at the 32-bit bottom", &one, {Min, Min, 400, 300}, {760, 370, 400, 300}},
        {"no usable screen: unchanged", nullptr, {Min, 5, 0, -3}, {Min, 5, 0, -3}},
    };
    // A screen of zero size is not usable. With no other to go to, the placement must come back as
    // it was, even with Width 0 and Height -3.
    const std::vector<TScreenArea> none = {{0, 0, 0, 0}};
    for (const TCase& c : cases) {
        const auto& screens = c.Screens ? *c.Screens : none;
        EXPECT_EQ(ReachablePlacement(c.In, screens), c.Out) << c.Name;
    }
}

// Every mix of extreme values lands wholly on a screen, also on a screen left of the
// origin, and the sanitizer build sees no overflow on the way.
TEST(ReachablePlacement, AnyValuesLandOnAScreen) {
    // The first screen covers x from -1280 to 0 and y from -200 to 824, so a negative position can
    // be a good one and must not be taken for an error.
    const std::vector<TScreenArea> screens = {{-1280, -200, 1280, 1024}, Panel};
    // Eight values in four fields make 4096 placements. They include zero and negative sizes,
    // which FitsOn accepts only once they have been made positive.
    const int values[] = {Min, Min + 1, -1, 0, 1, 500, Max - 1, Max};
    for (int left : values) {
        for (int top : values) {
            for (int width : values) {
                for (int height : values) {
                    const TPlacement p =
                        ReachablePlacement({left, top, width, height, false}, screens);
                    // The window must lie wholly on one of the two; lying across their shared edge
                    // fails.
                    EXPECT_TRUE(FitsOn(p, screens[0]) || FitsOn(p, screens[1]))
                        << left << ' ' << top << ' ' << width << ' ' << height;
                }
            }
        }
    }
}

TEST(RescaledTo, CarriesTheGeometryToAnotherDensity) {
    TRunnerSettings saved;
    saved.Placement = TPlacement{100, 50, 800, 600, true};
    saved.TreeSplitter = {200, 301};
    saved.PicturesSplitter = {200, 301};
    saved.ResultSplitter = {120, 80};
    // The 0 stands for a hidden column and must stay 0 at every density.
    saved.FailureColumns = {120, 81, 0};
    saved.Selection = {{"Root/T", false}};
    struct TCase {
        int From;
        int To;
        TPlacement Placement;
        std::vector<int> Tree;
        std::vector<int> Columns;
    };
    // Results are rounded to the nearest pixel, halves up here: from 144 to 96, 100 becomes 66.67
    // and so 67, while 50 becomes 33.33 and so 33. With no recorded density the lengths stay as
    // they are, but the result still carries the new density.
    const std::vector<TCase> cases = {
        {96, 144, {150, 75, 1200, 900, true}, {300, 452}, {180, 122, 0}}, // 451.5, 121.5 up
        {144, 96, {67, 33, 533, 400, true}, {133, 201}, {80, 54, 0}},
        {120, 96, {80, 40, 640, 480, true}, {160, 241}, {96, 65, 0}},
        {96, 96, {100, 50, 800, 600, true}, {200, 301}, {120, 81, 0}},
        {0, 144, {100, 50, 800, 600, true}, {200, 301}, {120, 81, 0}}, // not recorded
    };
    for (const TCase& c : cases) {
        // Only the density changes between cases. The scaled lengths go to a separate object, so
        // each case starts from the same saved ones.
        saved.PixelsPerInch = c.From;
        const TRunnerSettings scaled = GUITestRunner::RescaledTo(saved, c.To);
        EXPECT_EQ(scaled.PixelsPerInch, c.To) << c.From << "->" << c.To;
        EXPECT_EQ(scaled.Placement, c.Placement) << c.From << "->" << c.To;
        EXPECT_EQ(scaled.TreeSplitter, c.Tree) << c.From << "->" << c.To;
        // Both splitters were saved with the same sizes, so one expected list serves for both.
        EXPECT_EQ(scaled.PicturesSplitter, c.Tree) << c.From << "->" << c.To;
        EXPECT_EQ(scaled.FailureColumns, c.Columns) << c.From << "->" << c.To;
        EXPECT_EQ(scaled.Selection, saved.Selection);
        EXPECT_EQ(scaled.Options, saved.Options);
    }
    saved.PixelsPerInch = 96;
    EXPECT_EQ(GUITestRunner::RescaledTo(saved, 144).ResultSplitter, (std::vector<int>{180, 120}));
}

// Positions that would leave the 32-bit range stay at its ends; a size never reaches 0.
TEST(RescaledTo, ExtremesStayInRange) {
    TRunnerSettings saved;
    saved.PixelsPerInch = 96;
    // At a factor of 1.5 Left and Height pass the top and Top passes the bottom, so each stops at
    // its end, while Width 1 becomes 1.5 and rounds to 2.
    saved.Placement = TPlacement{2147483000, Min, 1, Max, false};
    const TRunnerSettings up = GUITestRunner::RescaledTo(saved, 144);
    EXPECT_EQ(up.Placement, (TPlacement{Max, Min, 2, Max, false}));
    saved.PixelsPerInch = 144;
    saved.Placement = TPlacement{-1, 1, 1, 1, false};
    EXPECT_EQ(GUITestRunner::RescaledTo(saved, 96).Placement, (TPlacement{-1, 1, 1, 1, false}));
    // Rounded up past the top, not wrapped: 1431655765 * 1.5 = 2147483647.5.
    saved.PixelsPerInch = 96;
    // The negative half rounds away from zero: -2147483647.5 becomes -2147483648, which is exactly
    // Min.
    saved.Placement = TPlacement{1431655765, -1431655765, 1431655765, 1, false};
    EXPECT_EQ(GUITestRunner::RescaledTo(saved, 144).Placement,
              (TPlacement{Max, Min, Max, 2, false}));
}

// From the densest to the sparsest density: what had a size keeps one (a pane or column of
// one pixel does not vanish), what had none stays hidden.
TEST(RescaledTo, ASizeNeverShrinksToNothing) {
    TRunnerSettings saved;
    // 2400 to 24 divides by 100. A position of 1 may round to 0, but a size of 1 or 49, which
    // would also round to 0, is held at 1. A size of 50 gives 0.5 and reaches 1 by rounding alone.
    saved.PixelsPerInch = 2400;
    saved.Placement = TPlacement{1, 1, 1, 1, false};
    saved.TreeSplitter = {1, 2400};
    saved.ResultSplitter = {0, 49};
    saved.FailureColumns = {1, 0, 50};
    const TRunnerSettings scaled = GUITestRunner::RescaledTo(saved, 24);
    EXPECT_EQ(scaled.Placement, (TPlacement{0, 0, 1, 1, false}));
    EXPECT_EQ(scaled.TreeSplitter, (std::vector<int>{1, 24}));
    EXPECT_EQ(scaled.ResultSplitter, (std::vector<int>{0, 1}));
    EXPECT_EQ(scaled.FailureColumns, (std::vector<int>{1, 0, 1}));
}
