// The runner window's parts: one command table behind menus, toolbar and tooltips; lamps
// told apart by shape; sizes that follow the density; the failure list's names and
// tooltips; the status line; start-up focus.

#include "ListCells.h"
#include "RunnerFixture.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/widgets/StatusLamps.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/runner/window/SettingsAdapter.h"
#include "platform/ui/Screen.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <cmath>

#include <map>
#include <set>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestStatus;

namespace {

class RunnerParts : public RunnerFixture {};

// A window laid out for another density: the screen object is swapped while it exists.
class RunnerAtDensity : public RunnerFixture {
protected:
    void UseDensity(int pixelsPerInch, std::string source = "given", std::string ignored = {}) {
        dense_ =
            std::make_unique<ui::TScreen>(pixelsPerInch, std::move(source), std::move(ignored));
        ui::Screen = dense_.get();
    }
    void TearDown() override {
        RunnerFixture::TearDown(); // frees the windows first
        ui::Screen = saved_;
    }

    // Shows the window at the default size it gets on that screen area, and lays it out.
    static bool ShowAtDefaultSize(TGUITestRunner& form, const GUITestRunner::TScreenArea& screen) {
        const GUITestRunner::TPlacement placement =
            GUITestRunner::DefaultPlacement(form.PixelsPerInch(), screen);
        const int width = std::min(placement.Width, screen.Width);
        form.Show();
        // Set again until it holds: fitting the frame to the (small) offscreen screen may
        // resize the window once it is shown.
        const bool held = WaitFor([&] {
            form.Window()->resize(width, std::min(placement.Height, screen.Height));
            return form.Window()->width() == width;
        });
        QCoreApplication::processEvents();
        return held;
    }

private:
    ui::TScreen* saved_ = ui::Screen;
    std::unique_ptr<ui::TScreen> dense_;
};

// Which pixels a lamp covers: its shape, whatever its colour.
std::vector<bool> Shape(TTestStatus status, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GUITestRunner::StatusLamp(status).paint(&painter, QRect(0, 0, side, side));
    painter.end();
    std::vector<bool> covered;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            covered.push_back(qAlpha(image.pixel(x, y)) > 128);
        }
    }
    return covered;
}

} // namespace

TEST_F(RunnerParts, EveryCommandIsInTheTableOnceWithItsMemberAndInExactlyOneMenu) {
    TGUITestRunner& form = NewRunner();
    std::map<QAction*, int> inMenus;
    for (QAction* menu : form.Window()->menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            ++inMenus[action];
        }
    }
    std::set<std::string> names;
    std::set<int> keys;
    for (const GUITestRunner::TCommand& command : GUITestRunner::CommandTable()) {
        QAction* action = form.Commands().*command.Action;
        ASSERT_NE(action, nullptr) << command.Name;
        EXPECT_EQ(action->objectName(), command.Name);
        EXPECT_EQ(form.Action(command.Name), action);
        EXPECT_EQ(inMenus[action], 1) << command.Name;
        EXPECT_TRUE(names.insert(command.Name).second) << command.Name << " twice";
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(keys.insert(action->shortcut()[0].toCombined()).second)
                << command.Name << " shares its key";
        }
        EXPECT_EQ(action->isCheckable(), command.Option != nullptr) << command.Name;
    }
    // With Help > Keyboard shortcuts and Help > About, Run at all densities and Densities,
    // and the View menu's sort and pane sizes.
    EXPECT_EQ(names.size(), 37u);
    EXPECT_EQ(form.Action("NoSuchAction"), nullptr);
}

TEST_F(RunnerParts, TheToolBarStartsWithRunAndStopAndSeparatesItsGroups) {
    TGUITestRunner& form = NewRunner();
    QStringList items;
    for (QAction* action : form.Window()->findChild<QToolBar*>("MainToolBar")->actions()) {
        items << (action->isSeparator() ? "|" : action->objectName());
    }
    EXPECT_EQ(items,
              QStringList({"RunAction", "RunFailedAction", "StopAction", "|", "SelectAllAction",
                           "DeselectAllAction", "SelectFailedAction", "|", "ExpandAllNodesAction",
                           "HideTestNodesAction", "|", "CopyMessageToClipboardAction"}));
}

TEST_F(RunnerParts, TooltipsShowTheTextWithoutMnemonicMarks) {
    TGUITestRunner& form = NewRunner();
    for (QAction* action : form.Commands().All()) {
        EXPECT_FALSE(action->toolTip().contains('&')) << action->toolTip().toStdString();
    }
    EXPECT_EQ(form.Commands().SelectAllAction->toolTip().left(10), "Select all");

    const std::pair<const char*, const char*> cases[] = {
        {"Select &all", "Select all"}, {"E&xit", "Exit"},          {"Save && quit", "Save & quit"},
        {"&&&Both", "&Both"},          {"Trailing&", "Trailing&"}, {"", ""},
    };
    for (const auto& [text, plain] : cases) {
        EXPECT_EQ(GUITestRunner::WithoutMnemonics(text), plain) << text;
    }
}

TEST_F(RunnerParts, EveryStatusLampHasAShapeOfItsOwn) {
    const TTestStatus statuses[] = {TTestStatus::NotRun, TTestStatus::Running, TTestStatus::Passed,
                                    TTestStatus::Failed, TTestStatus::Error};
    for (int side : {16, 24}) {
        for (std::size_t a = 0; a < std::size(statuses); ++a) {
            for (std::size_t b = a + 1; b < std::size(statuses); ++b) {
                const std::vector<bool> first = Shape(statuses[a], side);
                const std::vector<bool> second = Shape(statuses[b], side);
                int differing = 0;
                for (std::size_t i = 0; i < first.size(); ++i) {
                    differing += first[i] != second[i] ? 1 : 0;
                }
                // More than an outline's worth of pixels: told apart without colour.
                EXPECT_GT(differing, side) << "statuses " << a << " and " << b << " at " << side;
            }
        }
    }
}

// Views and tool buttons ask for pixmaps, enabled and disabled: outside its shape a
// picture must be clear, not whatever the new pixmap's memory held.
TEST_F(RunnerParts, PicturesArePaintedOnAClearBackground) {
    const QIcon icons[] = {GUITestRunner::StatusLamp(TTestStatus::Passed),
                           GUITestRunner::StatusLamp(TTestStatus::NotRun), GUITestRunner::RunIcon(),
                           GUITestRunner::StopIcon()};
    for (const QIcon& icon : icons) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            for (int side : {16, 24, 48}) {
                const QImage image = icon.pixmap(side, side, mode).toImage();
                ASSERT_EQ(image.size(), QSize(side, side));
                EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
                EXPECT_EQ(qAlpha(image.pixel(side - 1, 0)), 0) << side;
            }
        }
    }
}

TEST_F(RunnerParts, CutOffCellsOfTheFailureListGetTheirTextAsTooltip) {
    TGUITestRunner& form = NewRunner();
    form.RunSelected();
    QTreeView* list = form.FailureList();
    ASSERT_GT(list->model()->rowCount(), 0);

    list->setColumnWidth(0, 400);
    list->setColumnWidth(2, 40);
    EXPECT_EQ(Cell(list, 0, 0, Qt::ToolTipRole), "") << "TestFail fits in 400 pixels";
    EXPECT_EQ(Cell(list, 0, 2, Qt::ToolTipRole), Cell(list, 0, 2));

    list->setColumnWidth(0, 30);
    list->setColumnWidth(2, 2000);
    EXPECT_EQ(Cell(list, 0, 0, Qt::ToolTipRole), "TestFail");
    EXPECT_EQ(Cell(list, 0, 2, Qt::ToolTipRole), "");
}

TEST_F(RunnerParts, TheRunSummaryStaysWhenAMenuShowsItsHints) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    form.RunSelected();
    const QString summary = form.StatusMessage();
    ASSERT_TRUE(summary.startsWith("Finished")) << summary.toStdString();
    auto* line = form.Window()->findChild<QLabel*>("StatusLine");
    ASSERT_NE(line, nullptr);

    // What hovering menu items sends: a hint, then an empty one.
    for (const char* tip : {"Runs the checked tests", ""}) {
        QStatusTipEvent event(tip);
        QApplication::sendEvent(form.Window(), &event);
        EXPECT_EQ(form.StatusMessage(), summary);
        EXPECT_TRUE(line->isVisible()) << "hidden by the hint \"" << tip << "\"";
    }
}

TEST_F(RunnerParts, TheTreeHasTheFocusAtStartUp) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    QApplication::setActiveWindow(form.Window());
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == form.TestTree(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("no focus"));
}

// The first status line says where the density came from, and what was passed over: a
// wrong density explains every size in the window.
TEST_F(RunnerAtDensity, TheFirstStatusLineNamesTheDensitysSource) {
    UseDensity(192, "QT_SCREEN_SCALE_FACTORS 2 × Xft.dpi 96");
    EXPECT_EQ(NewRunner().StatusMessage(),
              "Ready at 192 ppi (QT_SCREEN_SCALE_FACTORS 2 × Xft.dpi 96)");
    UseDensity(96, "no Xft.dpi, X's default",
               "Ignored Xft.dpi \"0\": not a density of 24–2400 ppi.");
    EXPECT_EQ(NewRunner().StatusMessage(), "Ready at 96 ppi (no Xft.dpi, X's default). Ignored "
                                           "Xft.dpi \"0\": not a density of 24–2400 ppi.");
}

TEST_F(RunnerAtDensity, LampsIconsAndColumnsFollowTheDensity) {
    struct TCase {
        int Ppi;
        int Icon;
        std::vector<int> Columns;
    };
    for (const TCase& c : {TCase{96, 16, {180, 120, 260, 80}}, TCase{120, 20, {225, 150, 325, 100}},
                           TCase{144, 24, {270, 180, 390, 120}}}) {
        UseDensity(c.Ppi);
        TGUITestRunner& form = NewRunner();
        EXPECT_EQ(form.PixelsPerInch(), c.Ppi);
        EXPECT_EQ(form.TestTree()->iconSize(), QSize(c.Icon, c.Icon)) << c.Ppi;
        EXPECT_EQ(form.FailureList()->iconSize(), QSize(c.Icon, c.Icon)) << c.Ppi;
        EXPECT_EQ(form.Window()->findChild<QToolBar*>("MainToolBar")->iconSize(),
                  QSize(c.Icon, c.Icon))
            << c.Ppi;
        EXPECT_EQ(form.CurrentSettings().FailureColumns, c.Columns) << c.Ppi;
        EXPECT_EQ(form.CurrentSettings().PixelsPerInch, c.Ppi);
        FreeRunner(form);
    }
}

// At the default size nothing hides behind the toolbar's "»": every command's button shows.
TEST_F(RunnerAtDensity, EveryToolBarCommandShowsAtTheDefaultSize) {
    const std::pair<int, int> cases[] = {{96, 4000}, {120, 4000}, {144, 4000}, {144, 1280}};
    for (const auto& [ppi, screenWidth] : cases) {
        UseDensity(ppi);
        TGUITestRunner& form = NewRunner();
        ASSERT_TRUE(ShowAtDefaultSize(form, {0, 0, screenWidth, 3000})) << ppi;
        auto* toolBar = form.Window()->findChild<QToolBar*>("MainToolBar");
        for (QAction* action : toolBar->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            QWidget* button = toolBar->widgetForAction(action);
            ASSERT_NE(button, nullptr) << action->objectName().toStdString();
            EXPECT_TRUE(button->isVisible())
                << ppi << " on " << screenWidth << " " << action->objectName().toStdString();
        }
        auto* extension = toolBar->findChild<QWidget*>("qt_toolbar_ext_button");
        EXPECT_TRUE(extension == nullptr || !extension->isVisible()) << ppi;
        // The short button text keeps the whole command in its tooltip.
        EXPECT_TRUE(form.Commands().CopyMessageToClipboardAction->toolTip().startsWith(
            "Copy message to clipboard"));
        FreeRunner(form);
    }
}

// A typical place is shown whole at the default size, also when a 1280 pixel wide screen
// narrows the window at 144. Fonts grow with the density in the program, so the text's
// advance is scaled from the test's own density.
TEST_F(RunnerAtDensity, TheDefaultPlaceColumnShowsATypicalPlaceWhole) {
    const std::pair<int, int> cases[] = {{96, 4000}, {120, 4000}, {144, 4000}, {144, 1280}};
    for (const auto& [ppi, screenWidth] : cases) {
        UseDensity(ppi);
        TGUITestRunner& form = NewRunner();
        ASSERT_TRUE(ShowAtDefaultSize(form, {0, 0, screenWidth, 3000})) << ppi;
        QTreeView* list = form.FailureList();
        const double fontScale = ppi / QApplication::primaryScreen()->logicalDotsPerInchY();
        const int needed = static_cast<int>(std::ceil(
            (list->fontMetrics().horizontalAdvance("suite/scalingTests.cpp:28") + 8) * fontScale));
        EXPECT_GE(list->header()->sectionSize(GUITestRunner::TFailureView::PlaceColumn), needed)
            << ppi << " on " << screenWidth;
        FreeRunner(form);
    }
}

// Qt's own Save dialog gets the size and column widths of the density, so at 144 its
// columns show what they showed at 96.
TEST(RunnerFileDialog, QtsOwnDialogIsSizedForTheDensity) {
    for (int ppi : {96, 144}) {
        QFileDialog dialog(nullptr, "Save results as", QDir::tempPath(), "JUnit XML (*.xml)");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(100, 100);
        auto* view = dialog.findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        view->header()->resizeSection(0, 20);
        view->header()->resizeSection(1, 500); // a column the user widened stays so
        GUITestRunner::FitFileDialog(dialog, ppi, {0, 0, 4000, 3000}); // a screen with room
        EXPECT_EQ(dialog.size(), QSize(720 * ppi / 96, 420 * ppi / 96));
        EXPECT_EQ(view->header()->sectionSize(0), 240 * ppi / 96);
        EXPECT_EQ(view->header()->sectionSize(1), 500);
        EXPECT_EQ(view->header()->sectionSize(3), 150 * ppi / 96);
    }
}

TEST(RunnerDefaultPlacement, TheDefaultSizeFollowsTheDensityAndIsCentred) {
    const GUITestRunner::TScreenArea screen{100, 50, 1920, 1080};
    const struct {
        int Ppi;
        GUITestRunner::TPlacement Expected;
    } cases[] = {
        {96, {610, 250, 900, 680, false}},
        {120, {497, 165, 1125, 850, false}},
        {144, {385, 80, 1350, 1020, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GUITestRunner::DefaultPlacement(c.Ppi, screen), c.Expected) << c.Ppi;
    }
}
