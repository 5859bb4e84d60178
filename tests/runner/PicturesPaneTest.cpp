// The window's pictures of forms: after a run the Pictures pane shows the form the selected
// test closed (its own pixels), scaled down to fit the pane or at its real size, the overlay
// one toggle away and the test's layout warnings in a splitter part of their own; a test
// with no form says so; several densities are a tab (or Alt+N) apart, the window's own on
// view first; File > Save report... writes the run with its pictures, or one sentence and
// nothing.

#include "platform/runner/widgets/PicturesPane.h"
#include "RunnerFixture.h"
#include "platform/runner/settings/SettingsStores.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/system/MulDiv.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Screen.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace {

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TPicturesPane;

// A form built from a layout written here: two edits that overlap (a layout warning) and
// a label, so that its picture is anything but blank.
class TPaneForm : public ui::TForm {
public:
    TPaneForm()
        : TForm(nullptr) {
        InitLayoutFromText(Published(),
                           "object Pane: TPaneForm\n  ClientWidth = 260\n  ClientHeight = 120\n"
                           "  Scaled = False\n"
                           "  object Edit1: TEdit\n    Left = 10\n    Top = 10\n    Width = 100\n"
                           "    Height = 24\n    Text = 'one'\n  end\n"
                           "  object Edit2: TEdit\n    Left = 100\n    Top = 10\n    Width = 100\n"
                           "    Height = 24\n    Text = 'two'\n  end\n"
                           "  object Label1: TLabel\n    Left = 10\n    Top = 60\n    Width = 200\n"
                           "    Height = 30\n    Caption = 'Pictured by the window'\n  end\n"
                           "end\n",
                           "pane.layout");
    }
    static const ui::TPublishedTable& Published() {
        static const ui::TPublishedTable table{"TPaneForm", {}, {}};
        return table;
    }
};

QImage shownForm; // how the form looked as its test closed it
bool failOnce = false;

class TFormTests : public TTestCase {
public:
    void TestShowsForm() {
        TPaneForm form;
        form.Show();
        shownForm = form.Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        form.Close();
    }
    void TestNoForm() {}
    // Shows the form and fails the first time: Run failed runs it alone.
    void TestFailsOnce() {
        TPaneForm form;
        form.Close();
        const bool fail = failOnce;
        failOnce = false;
        Check(!fail, "failed once");
    }
    PUBLISHED_TESTS(TFormTests, TTestCase, TestShowsForm, TestNoForm, TestFailsOnce)
};

// Root / TFormTests / its three tests: nodes 2, 3 and 4.
constexpr int ShowsForm = 2;
constexpr int NoForm = 3;
constexpr int FailsOnce = 4;

ITestPtr FormSuite() {
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(TestFramework::TestSuiteOf<TFormTests>());
    return root;
}

int PixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour;
        }
    }
    return count;
}

// Lets every pending layout run: a resize or a toggle lays the pane out in posted requests.
void Settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A copy of `like` whose picture is `image`.
TestFramework::TPictureRecord Shot(TestFramework::TPictureRecord like, const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    like.Png = png.toStdString();
    like.OverlayPng.clear();
    like.Width = image.width();
    like.Height = image.height();
    return like;
}

class PicturesPane : public RunnerFixture {
protected:
    TGUITestRunner& RunForms() {
        TGUITestRunner& form = NewRunner(FormSuite());
        form.RunSelected();
        return form;
    }
    static void Select(TGUITestRunner& form, int node) {
        form.TestTree()->setCurrentIndex(form.Model().IndexOf(node));
    }
    const int ppi_ = ui::Screen->PixelsPerInch();
};

} // namespace

TEST_F(PicturesPane, TheSelectedTestShowsItsFormAsItLookedWithTheOverlayAndWarnings) {
    TGUITestRunner& form = RunForms();
    Select(form, ShowsForm);
    TPicturesPane& pane = *form.PicturesPane();
    ASSERT_EQ(pane.PictureLabels().size(), 1u);
    // Headed by the test's path, in bold.
    const auto* title = pane.findChild<QLabel*>("PicturesTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().endsWith(".TestShowsForm")) << title->text().toStdString();
    EXPECT_TRUE(title->font().bold());
    const QImage picture = Shown(pane.PictureLabels()[0]);
    // The form's own pixels at its real size: not blank, not scaled, not another test's.
    ASSERT_EQ(picture.size(), QSize(260, 120));
    EXPECT_EQ(picture, shownForm);
    EXPECT_LT(PixelsOf(picture, picture.pixel(0, 0)), 260 * 120 * 9 / 10) << "a blank picture";

    // The overlay draws each control's bounds over the same form; off again, the form.
    EXPECT_EQ(PixelsOf(picture, qRgb(0x1f, 0x5f, 0xbf)), 0);
    pane.OverlayToggle()->click();
    const QImage overlay = Shown(pane.PictureLabels()[0]);
    EXPECT_EQ(overlay.size(), picture.size());
    EXPECT_GT(PixelsOf(overlay, qRgb(0x1f, 0x5f, 0xbf)), 2 * (260 + 120));
    pane.OverlayToggle()->click();
    EXPECT_EQ(Shown(pane.PictureLabels()[0]), picture);

    // The warning in its parts: form, control, density, problem, pixels.
    ASSERT_EQ(pane.Warnings()->topLevelItemCount(), 1);
    const QTreeWidgetItem& warning = *pane.Warnings()->topLevelItem(0);
    EXPECT_EQ(warning.text(TPicturesPane::FormColumn), "TPaneForm");
    EXPECT_EQ(warning.text(TPicturesPane::ControlColumn), "Edit1");
    EXPECT_EQ(warning.text(TPicturesPane::DensityColumn), QString("%1 ppi").arg(ppi_));
    EXPECT_EQ(warning.text(TPicturesPane::ProblemColumn), "overlaps a sibling");
    EXPECT_EQ(warning.text(TPicturesPane::PixelsColumn),
              "overlaps Edit2 by 10 × 24 px at (100, 10)");
    EXPECT_FALSE(pane.Line()->isVisibleTo(&pane));
}

// In a shown window the pane starts with its line alone; the first pictures appear on
// screen below the pane's header as the form looked, the warnings under them, and a line
// takes their place again.
TEST_F(PicturesPane, TheFirstPicturesOfAShownWindowAppearOnScreenAndALineReplacesThem) {
    TGUITestRunner& form = RunForms();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    TPicturesPane& pane = *form.PicturesPane();
    Select(form, NoForm);
    EXPECT_TRUE(pane.Line()->isVisible());
    EXPECT_TRUE(pane.PictureLabels().empty());

    Select(form, ShowsForm);
    ASSERT_EQ(pane.PictureLabels().size(), 1u);
    const QLabel* picture = pane.PictureLabels()[0];
    ASSERT_TRUE(WaitFor([&] { return picture->isVisible(); }));
    EXPECT_FALSE(pane.Line()->isVisible());
    EXPECT_TRUE(pane.Warnings()->isVisible());
    EXPECT_GT(pane.Warnings()->height(), 0);
    // At 100 %, pixel for pixel.
    pane.ActualSizeToggle()->click();
    QCoreApplication::processEvents();
    const QRect drawn = TPicturesPane::DrawnRect(*picture);
    ASSERT_EQ(drawn.size(), QSize(260, 120));
    const QRect place(picture->mapTo(form.Window(), drawn.topLeft()), drawn.size());
    EXPECT_GE(place.top(), pane.OverlayToggle()->mapTo(form.Window(), QPoint(0, 0)).y());
    // What the pictures' viewport leaves of it on screen is the form's own pixels.
    const auto* scroll = pane.findChild<QScrollArea*>("PicturesScroll");
    ASSERT_NE(scroll, nullptr);
    const QRect shown = place & QRect(scroll->viewport()->mapTo(form.Window(), QPoint(0, 0)),
                                      scroll->viewport()->size());
    ASSERT_GE(shown.height(), 40);
    const QImage window = form.Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(window.copy(shown), shownForm.copy(shown.translated(-place.topLeft())));

    Select(form, NoForm);
    EXPECT_TRUE(pane.Line()->isVisible());
    EXPECT_FALSE(pane.Warnings()->isVisible());
    EXPECT_TRUE(pane.PictureLabels().empty());
}

// Where there is no picture, one line says why.
TEST_F(PicturesPane, ATestWithoutAPictureSaysWhyInOneLine) {
    TGUITestRunner& form = NewRunner(FormSuite());
    TPicturesPane& pane = *form.PicturesPane();
    const auto line = [&](int node) {
        Select(form, node);
        EXPECT_TRUE(pane.PictureLabels().empty());
        EXPECT_TRUE(pane.Line()->isVisibleTo(&pane));
        EXPECT_FALSE(pane.OverlayToggle()->isEnabled());
        return pane.Line()->text();
    };
    EXPECT_EQ(line(NoForm), "TestNoForm has not run: run it to see the forms it shows.");
    form.RunSelected();
    EXPECT_EQ(line(NoForm), "No picture: TestNoForm closed no form.");
    EXPECT_EQ(line(1), "Select a test to see the forms it showed.");
    EXPECT_EQ(pane.Warnings()->topLevelItemCount(), 0);
}

// A form too large to picture is named, not taken for no form at all.
TEST_F(PicturesPane, AFormTooLargeToPictureIsSaidSo) {
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(StepTest([] {
        TPaneForm form;
        form.SetBounds(0, 0, 10000, 7000);
        form.Close();
    }));
    TGUITestRunner& form = NewRunner(root);
    form.RunSelected();
    Select(form, 1);
    EXPECT_TRUE(form.PicturesPane()->PictureLabels().empty());
    EXPECT_EQ(form.PicturesPane()->Line()->text(),
              "No picture: TPaneForm is too large to be pictured (10000 × 7000 px)");
}

// A picture as large as the program's own at 2400 ppi, past what Qt reads by default, is
// shown like any other, not taken for a form that could not be pictured.
TEST_F(PicturesPane, APictureAsLargeAsTheProgramsAt2400IsShown) {
    TGUITestRunner& form = RunForms();
    GUITestRunner::TPictureSets sets = form.PictureSets();
    QImage large(520 * 2400 / 120, 308 * 2400 / 120, QImage::Format_RGB32); // the test form
    large.fill(Qt::white);
    QPainter(&large).fillRect(large.rect().adjusted(0, 0, -large.width() / 2, 0), Qt::blue);
    ASSERT_GT(large.sizeInBytes(), qint64{QImageReader::allocationLimit()} << 20);
    sets[2400] = {Shot(sets.at(ppi_).front(), large)};
    form.SetPictureSets(sets);
    Select(form, NoForm);
    Select(form, ShowsForm);
    TPicturesPane& pane = *form.PicturesPane();
    pane.DensityTabs()->setCurrentIndex(1);
    ASSERT_EQ(pane.ShownDensity(), 2400);
    const std::vector<QLabel*> labels = pane.PictureLabels();
    ASSERT_EQ(labels.size(), 2u);
    // The caption with the picture's size, and no line in the picture's place.
    const QList<QLabel*> texts = pane.findChildren<QLabel*>();
    const auto count = [&](const QString& text) {
        return std::count_if(texts.begin(), texts.end(),
                             [&](const QLabel* label) { return label->text() == text; });
    };
    EXPECT_EQ(count("TPaneForm at 2400 ppi, 10400 × 6160 px"), 1);
    EXPECT_EQ(count("No picture could be taken of this form."), 0);
    EXPECT_FALSE(pane.Line()->isVisibleTo(&pane));
    Settle();
    const QImage shown = Shown(labels[1]);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(shown.width() / 4, shown.height() / 2), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(shown.width() * 3 / 4, shown.height() / 2), qRgb(255, 255, 255));
}

// Run failed re-runs some tests: theirs are pictured anew, the others' stay.
TEST_F(PicturesPane, RunFailedKeepsThePicturesOfTheTestsItDidNotRun) {
    failOnce = true;
    TGUITestRunner& form = RunForms();
    const auto paths = [&] {
        std::vector<std::string> tests;
        for (const TestFramework::TPictureRecord& shot : form.PictureSets().at(ppi_)) {
            tests.push_back(shot.TestPath);
        }
        return tests;
    };
    ASSERT_EQ(paths(),
              (std::vector<std::string>{"TFormTests.TestShowsForm", "TFormTests.TestFailsOnce"}));
    form.RunFailed();
    ASSERT_EQ(form.LastResult()->RunCount(), 1);
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"TFormTests.TestShowsForm", "TFormTests.TestFailsOnce"}));
    for (const int node : {ShowsForm, FailsOnce}) {
        Select(form, node);
        EXPECT_EQ(form.PicturesPane()->PictureLabels().size(), 1u) << node;
    }
    // A plain run starts afresh.
    form.RunSelected();
    EXPECT_EQ(paths().size(), 2u);
    EXPECT_EQ(form.PictureSets().size(), 1u);
}

// Pictures of several densities: a tab each, in density order, the window's own on view
// first and marked; each one click or Alt+N away, at its own size; the choice is kept for
// the next test that has that density.
TEST_F(PicturesPane, EachDensityIsATabAwayTheWindowsOwnFirst) {
    TGUITestRunner& form = RunForms();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    GUITestRunner::TPictureSets sets = form.PictureSets();
    const QImage lower = shownForm.scaled(130, 60);
    const QImage higher = shownForm.scaled(390, 180);
    sets[ppi_ / 2] = {Shot(sets.at(ppi_).front(), lower)};
    sets[ppi_ * 3 / 2] = {Shot(sets.at(ppi_).front(), higher)};
    form.SetPictureSets(sets);
    Select(form, NoForm);
    Select(form, ShowsForm);

    TPicturesPane& pane = *form.PicturesPane();
    const std::vector<QLabel*> labels = pane.PictureLabels();
    ASSERT_EQ(labels.size(), 3u);
    QTabBar& tabs = *pane.DensityTabs();
    EXPECT_TRUE(tabs.isVisible());
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), QString("%1 ppi").arg(ppi_ / 2));
    EXPECT_EQ(tabs.tabText(1), QString("%1 ppi •").arg(ppi_));
    EXPECT_EQ(tabs.tabText(2), QString("%1 ppi").arg(ppi_ * 3 / 2));
    // The own density on view, the others hidden.
    EXPECT_EQ(pane.ShownDensity(), ppi_);
    EXPECT_EQ(tabs.currentIndex(), 1);
    const auto onView = [&] {
        std::vector<bool> visible;
        for (const QLabel* label : labels) {
            visible.push_back(label->isVisible());
        }
        return visible;
    };
    EXPECT_EQ(onView(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Shown(labels[0]), lower);
    EXPECT_EQ(Shown(labels[1]), shownForm);
    EXPECT_EQ(Shown(labels[2]), higher);

    // A click on a tab, or Alt and its number from the tree.
    tabs.setCurrentIndex(2);
    EXPECT_EQ(pane.ShownDensity(), ppi_ * 3 / 2);
    EXPECT_EQ(onView(), (std::vector<bool>{false, false, true}));
    form.TestTree()->setFocus();
    QTest::keyClick(form.TestTree(), Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(pane.ShownDensity(), ppi_ / 2);
    EXPECT_EQ(onView(), (std::vector<bool>{true, false, false}));
    QTest::keyClick(form.TestTree(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(pane.ShownDensity(), ppi_ * 3 / 2);
    pane.ActualSizeToggle()->click();
    Settle();
    EXPECT_EQ(TPicturesPane::DrawnRect(*labels[2]).size(), QSize(390, 180));
    pane.ActualSizeToggle()->click();

    // The captions say the form, the density and the size; the own one in bold.
    const QList<QLabel*> texts = pane.findChildren<QLabel*>();
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(),
                      [&](const QLabel* label) {
                          return label->text().startsWith(
                                     QString("TPaneForm at %1 ppi (this screen)").arg(ppi_)) &&
                                 label->font().bold();
                      }),
        1);

    // The choice holds for the next test with pictures at that density.
    Select(form, NoForm);
    Select(form, ShowsForm);
    EXPECT_EQ(pane.ShownDensity(), ppi_ * 3 / 2);
}

// The fit view: at any pane size the whole picture lies inside the pictures' viewport,
// scaled down smoothly with its proportions kept, never enlarged; 100 % (the toggle or
// Ctrl+0) shows it at its real size with scroll bars.
TEST_F(PicturesPane, FitShowsTheWholePictureAtAnySizeAndActualSizeScrolls) {
    TGUITestRunner& form = RunForms();
    GUITestRunner::TPictureSets sets = form.PictureSets();
    QImage large(1200, 700, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 0; x < large.width(); ++x) {
            large.setPixel(x, y, qRgb(x % 256, y % 256, (x / 4 + y / 4) % 256));
        }
    }
    sets[ppi_] = {Shot(sets.at(ppi_).front(), large)};
    form.SetPictureSets(sets);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    Select(form, ShowsForm);
    TPicturesPane& pane = *form.PicturesPane();
    ASSERT_EQ(pane.PictureLabels().size(), 1u);
    const QLabel& label = *pane.PictureLabels()[0];
    QScrollArea& area = *pane.PicturesArea();
    const auto inViewport = [&] {
        const QRect drawn = TPicturesPane::DrawnRect(label);
        return QRect(label.mapTo(area.viewport(), drawn.topLeft()), drawn.size());
    };
    for (const QSize window : {QSize(700, 500), QSize(1000, 760), QSize(1900, 1400)}) {
        SCOPED_TRACE(window.width());
        form.Window()->resize(window);
        ASSERT_TRUE(WaitFor([&] { return form.Window()->size() == window; }));
        Settle();
        const QRect drawn = inViewport();
        const QRect viewport = area.viewport()->rect();
        EXPECT_TRUE(viewport.contains(drawn))
            << "drawn " << drawn.width() << "x" << drawn.height() << " in " << viewport.width()
            << "x" << viewport.height();
        EXPECT_FALSE(area.verticalScrollBar()->isVisible());
        EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
        ASSERT_GT(drawn.width(), 20);
        EXPECT_NEAR(double(drawn.width()) / drawn.height(), 1200.0 / 700.0, 0.05);
        // Scaled down to the room there is: one side of the picture meets the viewport's.
        EXPECT_LE(drawn.width(), 1200);
        // The scale is said beside the toggle.
        EXPECT_EQ(pane.Zoom()->text(),
                  drawn.width() < 1200 ? QString("%1 %").arg(drawn.width() * 100 / 1200) : "");
        EXPECT_TRUE(drawn.width() == 1200 || viewport.width() - drawn.right() < 40 ||
                    viewport.height() - drawn.bottom() < 60)
            << drawn.right() << " " << drawn.bottom();
        // Smooth: what shows is the picture scaled with filtering, not pixels dropped.
        const QImage grabbed =
            area.viewport()->grab(drawn).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            large.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(grabbed, expected);
    }

    // 100 % from the keyboard: the real size, scroll bars to reach the rest.
    form.Window()->resize(900, 680);
    ASSERT_TRUE(WaitFor([&] { return form.Window()->width() == 900; }));
    form.TestTree()->setFocus();
    QTest::keyClick(form.TestTree(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(pane.ActualSizeToggle()->isChecked());
    Settle();
    EXPECT_EQ(TPicturesPane::DrawnRect(label).size(), QSize(1200, 700));
    EXPECT_EQ(pane.Zoom()->text(), "");
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_TRUE(area.horizontalScrollBar()->isVisible());
    const QRect corner = inViewport() & area.viewport()->rect();
    ASSERT_FALSE(corner.isEmpty());
    EXPECT_EQ(area.viewport()->grab(corner).toImage().convertToFormat(QImage::Format_RGB32),
              large.copy(corner.translated(-inViewport().topLeft())));
    // And back to the fit view.
    QTest::keyClick(form.TestTree(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(pane.ActualSizeToggle()->isChecked());
    EXPECT_TRUE(WaitFor([&] { return area.viewport()->rect().contains(inViewport()); }));
}

// The warnings sit below the pictures in a splitter part of their own; a wider window gives
// its width to the pane, not to the tree.
TEST_F(PicturesPane, WarningsHaveTheirOwnPartAndTheWidthGoesToThePane) {
    TGUITestRunner& form = RunForms();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    Select(form, ShowsForm);
    TPicturesPane& pane = *form.PicturesPane();
    const auto* split = pane.findChild<QSplitter*>("PicturesSplit");
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->count(), 2);
    EXPECT_EQ(split->orientation(), Qt::Vertical);
    EXPECT_EQ(split->widget(0), pane.PicturesArea());
    EXPECT_TRUE(split->widget(1)->isAncestorOf(pane.Warnings()));
    EXPECT_FALSE(pane.PicturesArea()->isAncestorOf(pane.Warnings()));
    // As tall as its one warning needs, the pictures above taking the rest.
    Settle();
    const QTreeWidget& warnings = *pane.Warnings();
    const QRect row = warnings.visualItemRect(warnings.topLevelItem(0));
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), warnings.viewport()->rect().bottom());
    EXPECT_GT(split->sizes()[0], split->sizes()[1]);
    EXPECT_LT(split->sizes()[1], warnings.header()->height() + 4 * warnings.sizeHintForRow(0) +
                                     warnings.horizontalScrollBar()->sizeHint().height() + 8);

    const QWidget* tree = form.TestTree();
    form.Window()->resize(900, 680);
    ASSERT_TRUE(WaitFor([&] { return form.Window()->width() == 900; }));
    Settle();
    const int treeWidth = tree->width();
    const int paneWidth = pane.width();
    form.Window()->resize(1500, 680);
    ASSERT_TRUE(WaitFor([&] { return form.Window()->width() == 1500; }));
    Settle();
    EXPECT_EQ(tree->width(), treeWidth);
    EXPECT_EQ(pane.width(), paneWidth + 600);
}

TEST_F(PicturesPane, ItsVisibilityAndWidthAreSavedAndKeptWhileHidden) {
    {
        TGUITestRunner& form = NewRunner(FormSuite());
        form.Show();
        auto* splitter = form.Window()->findChild<QSplitter*>("PicturesSplitter");
        ASSERT_NE(splitter, nullptr);
        splitter->setSizes({500, 300});
        const QList<int> shown = splitter->sizes();
        form.Action("PicturesPaneVisibleAction")->trigger();
        EXPECT_TRUE(form.PicturesPane()->isHidden());
        EXPECT_EQ(form.CurrentSettings().PicturesSplitter,
                  std::vector<int>(shown.begin(), shown.end()));
        ASSERT_TRUE(form.SaveConfiguration()) << form.StatusMessage().toStdString();
        const GUITestRunner::TRunnerSettings saved =
            GUITestRunner::LoadSettings(SettingsPath).Settings;
        EXPECT_FALSE(saved.Options.PicturesPaneVisible);
        EXPECT_EQ(saved.PicturesSplitter, std::vector<int>(shown.begin(), shown.end()));
        FreeRunner(form);
    }
    TGUITestRunner& form = NewRunner(FormSuite());
    form.Show();
    EXPECT_TRUE(form.PicturesPane()->isHidden());
    EXPECT_FALSE(form.Action("PicturesPaneVisibleAction")->isChecked());
    form.Action("PicturesPaneVisibleAction")->trigger();
    EXPECT_FALSE(form.PicturesPane()->isHidden());
    const QList<int> sizes = form.Window()->findChild<QSplitter*>("PicturesSplitter")->sizes();
    EXPECT_NEAR(sizes[1] * 800.0 / (sizes[0] + sizes[1]), 300, 2);
}

TEST_F(PicturesPane, SaveReportWritesTheRunWithItsPictures) {
    TGUITestRunner& form = NewRunner(FormSuite());
    EXPECT_FALSE(form.Action("SaveReportAction")->isEnabled()); // nothing run yet
    form.RunSelected();
    EXPECT_TRUE(form.Action("SaveReportAction")->isEnabled());
    const QString path = QString::fromStdString(Dir("report.html"));
    ASSERT_TRUE(form.SaveReport(path)) << form.StatusMessage().toStdString();
    EXPECT_EQ(form.StatusMessage(), "Report saved to " + path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("TFormTests.TestShowsForm"));
    EXPECT_TRUE(html.contains("TFormTests.TestNoForm"));
    EXPECT_TRUE(html.contains("data:image/png;base64,iVBORw0KGgo")) << "a PNG picture inline";
    EXPECT_TRUE(html.contains("overlaps Edit2 by 10 × 24 px"));
}

TEST_F(PicturesPane, AReportThatCannotBeWrittenIsOneSentenceAndWritesNothing) {
    TGUITestRunner& form = NewRunner(FormSuite());
    form.RunSelected();
    QFile file(QString::fromStdString(Dir("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    QDir::current().mkpath(QString::fromStdString(Dir("a-folder")));
    const QStringList before =
        QDir(QString::fromStdString(Dir(""))).entryList(QDir::AllEntries | QDir::Hidden);
    for (const char* name : {"a-file/report.html", "a-folder"}) {
        const QString path = QString::fromStdString(Dir(name));
        EXPECT_FALSE(form.SaveReport(path)) << name;
        const QString status = form.StatusMessage();
        EXPECT_TRUE(status.startsWith("The report was not saved: ")) << status.toStdString();
        EXPECT_TRUE(status.contains(path)) << status.toStdString();
        EXPECT_FALSE(status.contains('\n')) << status.toStdString();
        EXPECT_EQ(QDir(QString::fromStdString(Dir(""))).entryList(QDir::AllEntries | QDir::Hidden),
                  before);
        EXPECT_TRUE(QDir(QString::fromStdString(Dir("a-folder"))).isEmpty());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");
}

// Tab goes from the tree into the pane while it shows pictures, and past it when it shows
// a line.
TEST_F(PicturesPane, TabReachesTheOverlayToggleOnlyWhenThereArePictures) {
    TGUITestRunner& form = RunForms();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    QApplication::setActiveWindow(form.Window());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.Window(); }));
    const auto afterTree = [&](int node) {
        Select(form, node);
        form.TestTree()->setFocus();
        QTest::keyClick(form.TestTree(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(afterTree(ShowsForm), form.PicturesPane()->OverlayToggle());
    EXPECT_EQ(afterTree(NoForm), form.FailureList());
}

// File > Save report... asks in Qt's own file dialog, sized for the density, and writes
// where the user says.
TEST_F(PicturesPane, TheSaveReportCommandAsksWhereInADialogSizedForTheDensity) {
    TGUITestRunner& form = RunForms();
    form.Window()->show();
    const QString path = QString::fromStdString(Dir("asked.html"));
    QString title;
    QSize size;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return; // not shown yet
        }
        title = dialog->windowTitle();
        size = dialog->size();
        // Typed into the name field as a user would: selectFile() leaves the field alone
        // once it has focus, which depends on when the dialog became active.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the dialog has no name field";
            dialog->reject();
            return;
        }
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    });
    answerer.start(10);
    form.Action("SaveReportAction")->trigger();
    answerer.stop();
    EXPECT_EQ(title, "Save report");
    EXPECT_GE(size.width(), sys::MulDiv(GUITestRunner::FileDialogWidth, ppi_, 96));
    EXPECT_GE(size.height(), sys::MulDiv(GUITestRunner::FileDialogHeight, ppi_, 96));
    EXPECT_EQ(form.StatusMessage(), "Report saved to " + path);
    EXPECT_TRUE(QFile::exists(path));
}
