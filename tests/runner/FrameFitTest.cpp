// The window's frame on the screen: the client placement is moved and shrunk so that the
// frame around it, title bar included, lies in the screen's available area.

#include "platform/runner/window/FrameFit.h"
#include "tests/common/ParamNames.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using GUITestRunner::FramedPlacement;
using GUITestRunner::TFrameMargins;
using GUITestRunner::TPlacement;
using GUITestRunner::TScreenArea;

struct TFrameCase {
    const char* description;
    TPlacement client;
    TFrameMargins margins;
    TPlacement expected;
};

class FrameFit : public ::testing::TestWithParam<TFrameCase> {};

// One 1600x1000 screen with a 30-pixel panel at the top.
constexpr TScreenArea Screen{0, 30, 1600, 970};
// Openbox's frame at 144 pixels per inch: a title bar of 26 and borders of 1.
constexpr TFrameMargins Openbox{1, 26, 1, 1};

TEST_P(FrameFit, KeepsTheWholeFrameInTheAvailableArea) {
    const TScreenArea screens[] = {Screen};
    const TPlacement placed = FramedPlacement(GetParam().client, GetParam().margins, screens);
    EXPECT_EQ(placed, GetParam().expected);
    const TFrameMargins& m = GetParam().margins;
    EXPECT_GE(placed.Top - m.Top, Screen.Top);
    EXPECT_GE(placed.Left - m.Left, Screen.Left);
    EXPECT_LE(placed.Top + placed.Height + m.Bottom, Screen.Top + Screen.Height);
    EXPECT_LE(placed.Left + placed.Width + m.Right, Screen.Left + Screen.Width);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, FrameFit,
    ::testing::Values(
        TFrameCase{"already inside", {100, 200, 800, 600}, Openbox, {100, 200, 800, 600}},
        TFrameCase{"title bar above the area", {100, 30, 800, 600}, Openbox, {100, 56, 800, 600}},
        TFrameCase{"taller than the area", {0, 0, 1200, 1500}, Openbox, {1, 56, 1200, 943}},
        TFrameCase{"wider than the screen", {-50, 100, 2400, 400}, Openbox, {1, 100, 1598, 400}},
        TFrameCase{"off the bottom right", {1500, 950, 400, 300}, Openbox, {1199, 699, 400, 300}},
        TFrameCase{"no frame", {0, 0, 1600, 1000}, TFrameMargins{}, {0, 30, 1600, 970}},
        TFrameCase{"the largest values",
                   {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                   Openbox,
                   {1, 56, 1598, 943}}),
    testnames::ByDescription());

} // namespace
