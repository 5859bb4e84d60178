// The window's frame on the screen: the client placement is moved and shrunk so that the
// frame around it, title bar included, lies in the screen's available area; a window's size
// is fitted to an area with the frame expected around it. On the screen the tests run on
// (ctest runs the ScreenFit tests once per density and screen size, on offscreen screens
// set up for them), the runner window and every dialog fit the available area, the runner
// with its status bar and several rows of its tree.

#include "platform/runner/window/FrameFit.h"
#include "RunnerFixture.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/widgets/PicturesPane.h"
#include "platform/runner/window/HelpDialogs.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/system/MulDiv.h"
#include "platform/ui/Screen.h"
#include "tests/common/ParamNames.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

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

struct TSizeCase {
    const char* description;
    QSize wanted;
    TFrameMargins frame;
    TScreenArea area;
    QSize expected;
};

class FittedSizes : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(FittedSizes, ShrinkOnlyWhatTheAreaLessTheFrameCannotHold) {
    EXPECT_EQ(GUITestRunner::FittedSize(GetParam().wanted, GetParam().frame, GetParam().area),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FittedSizes,
    ::testing::Values(
        TSizeCase{"fits", {800, 600}, Openbox, Screen, {800, 600}},
        // The keyboard shortcuts at 192 as they were: 1,456 pixels tall.
        TSizeCase{"too tall at 192", {900, 1456}, {2, 56, 2, 2}, {0, 0, 1280, 720}, {900, 662}},
        TSizeCase{"too wide", {2000, 300}, Openbox, Screen, {1598, 300}},
        TSizeCase{"exactly the area", {1598, 943}, Openbox, Screen, {1598, 943}},
        TSizeCase{
            "negative margins count as none", {5000, 5000}, {-9, -9, -9, -9}, Screen, {1600, 970}},
        TSizeCase{"an area smaller than the frame", {300, 200}, Openbox, {0, 0, 1, 10}, {1, 1}},
        TSizeCase{"the largest values", {INT_MAX, INT_MAX}, Openbox, Screen, {1598, 943}}),
    testnames::ByDescription());

// The frame expected before the window manager's is known grows with the density.
TEST(ExpectedFrame, GrowsWithTheDensity) {
    const TFrameMargins at96 = GUITestRunner::ExpectedFrame(96);
    const TFrameMargins at192 = GUITestRunner::ExpectedFrame(192);
    EXPECT_GE(at96.Top, 24);
    EXPECT_EQ(at192.Top, 2 * at96.Top);
    EXPECT_EQ(at192.Left, 2 * at96.Left);
    EXPECT_EQ(GUITestRunner::ExpectedFrame(0), at96) << "an unknown density is 96";
}

// Where the platform tells no work area (Wayland), room is kept for a panel, as large at
// any density as the panel itself; a work area the platform tells is taken as it is.
TEST(UsableArea, KeepsRoomForAPanelOnlyWhereNoWorkAreaIsTold) {
    using GUITestRunner::UsableArea;
    const QRect output(0, 0, 2560, 1440);
    EXPECT_EQ(UsableArea(output, output, true, 96), (TScreenArea{0, 0, 2560, 1392}));
    EXPECT_EQ(UsableArea(output, output, true, 192), (TScreenArea{0, 0, 2560, 1344}));
    EXPECT_EQ(UsableArea(output, output, false, 192), (TScreenArea{0, 0, 2560, 1440}));
    const QRect work(0, 64, 2560, 1376);
    EXPECT_EQ(UsableArea(work, output, true, 192), (TScreenArea{0, 64, 2560, 1376}));
    EXPECT_EQ(UsableArea(QRect(0, 0, 100, 40), QRect(0, 0, 100, 40), true, 192),
              (TScreenArea{0, 0, 100, 1}));
}

// On the screen the tests run on: its density and available area.
class ScreenFit : public RunnerTests::RunnerFixture {
protected:
    // The window with the frame expected around it is no larger than the available area.
    static ::testing::AssertionResult FitsIn(const QRect& window, const TScreenArea& area,
                                             const TFrameMargins& frame) {
        const QRect framed = window.adjusted(-frame.Left, -frame.Top, frame.Right, frame.Bottom);
        const QRect room(area.Left, area.Top, area.Width, area.Height);
        if (framed.width() <= room.width() && framed.height() <= room.height()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << framed.width() << "x" << framed.height() << " framed, in " << room.width() << "x"
               << room.height();
    }
    const int ppi_ = ui::Screen->PixelsPerInch();
    const TFrameMargins frame_ = GUITestRunner::ExpectedFrame(ppi_);
};

// A suite of 20 tests in one suite: more rows than a small tree shows.
RunnerTests::ITestPtr TwentyTests() {
    auto root = std::make_shared<RunnerTests::TTestSuite>("Root");
    auto suite = std::make_shared<RunnerTests::TTestSuite>("Many");
    for (int i = 0; i < 20; ++i) {
        suite->AddTest(RunnerTests::StepTest({}));
    }
    root->AddTest(suite);
    return root;
}

// The runner at its default size (fitted to the area with a frame, as the window manager
// leaves it) and at its smallest: the status bar inside the window, the tree at least four
// rows tall, and no part smaller than it can be drawn.
TEST_F(ScreenFit, TheRunnerFitsWithItsStatusBarAndSeveralRowsOfTheTree) {
    GUITestRunner::TGUITestRunner& form = NewRunner(TwentyTests());
    form.Show();
    QMainWindow& window = *form.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const TScreenArea area = GUITestRunner::AvailableAreaOf(&window);
    EXPECT_TRUE(FitsIn(QRect(QPoint(), window.minimumSizeHint()), area, frame_))
        << "the smallest runner cannot fit";
    const QSize fitted =
        GUITestRunner::FittedSize(QSize(sys::MulDiv(GUITestRunner::DefaultWidth, ppi_, 96),
                                        sys::MulDiv(GUITestRunner::DefaultHeight, ppi_, 96)),
                                  frame_, area);
    for (const QSize size : {fitted, window.minimumSizeHint()}) {
        SCOPED_TRACE(testing::Message()
                     << size.width() << "x" << size.height() << " at " << ppi_ << " ppi");
        window.resize(size);
        ASSERT_TRUE(RunnerTests::WaitFor([&] { return window.size() == size; }))
            << window.width() << "x" << window.height();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QStatusBar* status = window.statusBar();
        ASSERT_TRUE(status->isVisible());
        EXPECT_GT(status->height(), 0);
        EXPECT_TRUE(
            window.rect().contains(QRect(status->mapTo(&window, QPoint()), status->size())));
        const QTreeView& tree = *form.TestTree();
        const int row = tree.sizeHintForRow(0);
        ASSERT_GT(row, 0);
        EXPECT_GE(tree.viewport()->height(), GUITestRunner::MinimumTreeRows * row)
            << "rows of " << row << " px";
        for (const QWidget* part :
             {static_cast<const QWidget*>(&tree), static_cast<const QWidget*>(form.FailureList()),
              static_cast<const QWidget*>(form.PicturesPane()),
              static_cast<const QWidget*>(status)}) {
            // The smallest size its layout gives it: its own minimum where it has one.
            const QSize set = part->minimumSize();
            const QSize hint = part->minimumSizeHint();
            const QSize smallest(set.width() > 0 ? set.width() : hint.width(),
                                 set.height() > 0 ? set.height() : hint.height());
            EXPECT_GE(part->height(), smallest.height()) << part->objectName().toStdString();
            EXPECT_GE(part->width(), smallest.width()) << part->objectName().toStdString();
        }
    }
}

// Help > Keyboard shortcuts, Help > About and Qt's own file dialog, as the window opens
// them on this screen: each inside the area with its frame, its buttons inside it, and the
// shortcuts' rows all reachable.
TEST_F(ScreenFit, EveryDialogFitsTheArea) {
    GUITestRunner::TGUITestRunner& form = NewRunner();
    form.Show();
    QWidget* window = form.Window();
    const TScreenArea area = GUITestRunner::AvailableAreaOf(window);

    const auto shortcuts = GUITestRunner::MakeKeyboardShortcuts(window, ppi_, area);
    shortcuts->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shortcuts.get()));
    EXPECT_TRUE(FitsIn(shortcuts->geometry(), area, frame_)) << "keyboard shortcuts";
    const auto* close = shortcuts->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(
        shortcuts->rect().contains(QRect(close->mapTo(shortcuts.get(), QPoint()), close->size())));
    auto* table = shortcuts->findChild<QTableWidget*>("ShortcutTable");
    table->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = table->visualItemRect(table->item(table->rowCount() - 1, 0));
    EXPECT_TRUE(table->viewport()->rect().contains(last)) << "the last row cannot be reached";
    shortcuts->close();

    const auto about = GUITestRunner::MakeAbout(
        window,
        GUITestRunner::AboutFacts(ppi_, "/a/rather/long/path/to/the/settings/dunit.ini", false),
        area);
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    EXPECT_TRUE(FitsIn(about->geometry(), area, frame_)) << "about";
    about->close();

    QFileDialog files(window, "Save report", "report.html", "HTML report (*.html)");
    files.setOption(QFileDialog::DontUseNativeDialog);
    GUITestRunner::FitFileDialog(files, ppi_);
    files.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&files));
    EXPECT_TRUE(FitsIn(files.geometry(), area, frame_)) << "file dialog";
    files.close();
}

} // namespace
