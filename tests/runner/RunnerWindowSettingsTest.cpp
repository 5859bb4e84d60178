// The window's side of its settings: what Save writes comes back with Restore and in the
// next window, at the density it was saved at; the message pane's size survives hiding
// it; the Auto-save choice is kept at once; a file that could not be read is reported and
// never replaced.

#include "RunnerFixture.h"
#include "platform/runner/widgets/StatusLine.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/ui/Screen.h"
#include "tests/common/Files.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace RunnerTests;
using GUITestRunner::LoadSettings;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TPlacement;
using GUITestRunner::TRunnerSettings;

namespace {

// Each test drives one or more windows made by NewRunner and compares the views of their settings:
// the widgets, CurrentSettings() and the file at SettingsPath as LoadSettings reads it. A window
// takes up its settings while it is made, so a test that needs a prepared file writes it before
// calling NewRunner. FreeRunner ends a window at a chosen point, which matters because a window
// with auto-save on writes the file on its way out. The density comes from the global ui::Screen,
// which the fixture swaps and puts back.
std::vector<int> Sizes(const TGUITestRunner& form, const char* splitter) {
    const QList<int> sizes = form.Window()->findChild<QSplitter*>(splitter)->sizes();
    return {sizes.begin(), sizes.end()};
}

// Owns the replacement screen, since ui::Screen is a bare pointer that frees nothing. A test that
// does not call UseDensity runs on the screen it found.
class RunnerWindowSettings : public RunnerFixture {
protected:
    // The base class goes first because it frees the windows, which were laid out for the replaced
    // screen. The replacement itself lives until the fixture is destroyed, so the global never
    // points to a freed screen here.
    void TearDown() override {
        RunnerFixture::TearDown();
        ui::Screen = savedScreen_;
    }
    // Call this before NewRunner, as a window is laid out for the density it finds. A second call
    // frees the earlier screen, so windows made under that one must be gone by then.
    void UseDensity(int pixelsPerInch) {
        screen_ = std::make_unique<ui::TScreen>(pixelsPerInch);
        ui::Screen = screen_.get();
    }

private:
    // Taken when the fixture is constructed, before a test body can swap the screen.
    ui::TScreen* savedScreen_ = ui::Screen;
    std::unique_ptr<ui::TScreen> screen_;
};

} // namespace

TEST_F(RunnerWindowSettings, TheMessagePaneKeepsItsSizeWhileHidden) {
    TGUITestRunner& form = NewRunner();
    form.Show();
    form.Window()->findChild<QSplitter*>("ResultSplitter")->setSizes({150, 90});
    // setSizes is a request: the splitter shares out the room it really has. The sizes it settled
    // on are read back and compared later, not 150 and 90.
    const std::vector<int> shown = Sizes(form, "ResultSplitter");
    // With a pane of size 0 the later checks could not tell a remembered size from a lost one.
    ASSERT_GT(shown[1], 0);

    form.Action("ErrorBoxVisibleAction")->trigger();
    ASSERT_TRUE(form.MessagePane()->isHidden());
    QCoreApplication::processEvents();
    EXPECT_EQ(Sizes(form, "ResultSplitter")[1], 0) << "the splitter itself reports 0";
    // The splitter now says 0 for the pane, so the settings must come from the size it had before
    // it was hidden.
    EXPECT_EQ(form.CurrentSettings().ResultSplitter, shown);
    ASSERT_TRUE(form.SaveConfiguration());
    EXPECT_EQ(LoadSettings(SettingsPath).Settings.ResultSplitter, shown);
}

TEST_F(RunnerWindowSettings, TurningAutoSaveOffIsKeptAtOnceAndAloneWithoutSaving) {
    TGUITestRunner& form = NewRunner();
    // A change that is deliberately left unsaved. If the action wrote all settings, this selection
    // would reach the file too and the check for an empty Selection would fail.
    form.Model().SetChecked(4, false);
    form.Action("AutoSaveAction")->trigger();
    TRunnerSettings onDisk = LoadSettings(SettingsPath).Settings;
    EXPECT_FALSE(onDisk.Options.AutoSave);
    EXPECT_TRUE(onDisk.Selection.empty()) << "only the choice itself was written";

    // Switching back on must reach the file as well, again without SaveConfiguration.
    form.Action("AutoSaveAction")->trigger();
    EXPECT_TRUE(LoadSettings(SettingsPath).Settings.Options.AutoSave);
}

TEST_F(RunnerWindowSettings, RestoreBringsBackEverythingSaveWrote) {
    TGUITestRunner& form = NewRunner();
    // Shown first, so that the splitters are laid out and their sizes mean something.
    form.Show();
    form.SetBounds(40, 30, 720, 520);
    form.Window()->findChild<QSplitter*>("TreeSplitter")->setSizes({220, 240});
    form.Window()->findChild<QSplitter*>("ResultSplitter")->setSizes({120, 80});
    form.FailureList()->setColumnWidth(1, 150);
    form.TestTree()->header()->resizeSection(GUITestRunner::TTestTreeModel::DurationColumn, 131);
    form.Action("ShowTestedNodeAction")->trigger();
    form.Model().SetChecked(4, false);
    ASSERT_TRUE(form.SaveConfiguration()) << form.StatusMessage().toStdString();
    // The reference for the comparison is what the window reports, not the numbers passed in,
    // because splitters may adjust those.
    const TRunnerSettings saved = form.CurrentSettings();

    // From here on each saved value is replaced by another, for example column 1 goes from 150 to
    // 90 and the duration column from 131 to 57. A value that Restore forgot would then differ
    // from the snapshot.
    form.SetBounds(10, 10, 600, 450);
    form.Window()->findChild<QSplitter*>("TreeSplitter")->setSizes({300, 100});
    form.Window()->findChild<QSplitter*>("ResultSplitter")->setSizes({50, 150});
    form.FailureList()->setColumnWidth(1, 90);
    form.TestTree()->header()->resizeSection(GUITestRunner::TTestTreeModel::DurationColumn, 57);
    // The second trigger flips the option back, so it no longer matches the saved state.
    form.Action("ShowTestedNodeAction")->trigger();
    form.Action("ErrorBoxVisibleAction")->trigger();
    form.Model().SetChecked(4, true);
    // Node 4 was saved unchecked and node 6 checked. With both reversed, Restore has to clear one
    // mark and set another.
    form.Model().SetChecked(6, false);

    form.Action("RestoreSavedAction")->trigger();
    const TRunnerSettings restored = form.CurrentSettings();
    EXPECT_EQ(restored.Placement, saved.Placement);
    EXPECT_EQ(restored.TreeSplitter, saved.TreeSplitter);
    EXPECT_EQ(restored.ResultSplitter, saved.ResultSplitter);
    EXPECT_EQ(restored.FailureColumns, saved.FailureColumns);
    // Checked against the literal width too: comparing only saved with restored would pass if both
    // had lost the column.
    EXPECT_EQ(saved.TreeColumns, std::vector<int>{131});
    EXPECT_EQ(restored.TreeColumns, saved.TreeColumns);
    EXPECT_EQ(restored.Options, saved.Options);
    EXPECT_EQ(restored.Selection, saved.Selection);
    EXPECT_FALSE(form.MessagePane()->isHidden());
    EXPECT_EQ(form.StatusMessage(), "Configuration restored");
}

// Geometry saved at one density opens scaled at another; without a recorded density it
// counts as the current one.
TEST_F(RunnerWindowSettings, GeometryIsCarriedToTheDensityItOpensAt) {
    // From 96 to 144 everything grows by 144 / 96 = 1.5, so left 10 becomes 15, width 400 becomes
    // 600 and column 140 becomes 210. The other two rows come back unchanged.
    const struct {
        int SavedAt;
        TPlacement Expected;
        std::vector<int> Columns;
    } cases[] = {
        {96, {15, 30, 600, 450, false}, {150, 180, 210, 90}},
        {144, {10, 20, 400, 300, false}, {100, 120, 140, 60}},
        {0, {10, 20, 400, 300, false}, {100, 120, 140, 60}},
    };
    UseDensity(144);
    for (const auto& c : cases) {
        TRunnerSettings settings;
        settings.PixelsPerInch = c.SavedAt;
        settings.Placement = TPlacement{10, 20, 400, 300, false};
        settings.FailureColumns = {100, 120, 140, 60};
        // Chosen so that one expectation serves all rows: 60 saved at 96 becomes 60 * 1.5 = 90,
        // and the others start from 90.
        settings.TreeColumns = {c.SavedAt == 96 ? 60 : 90};
        // SaveSettings returns an error text, and an empty one means success.
        ASSERT_EQ(GUITestRunner::SaveSettings(SettingsPath, settings), "");

        TGUITestRunner& form = NewRunner();
        EXPECT_EQ(TPlacement({form.Left(), form.Top(), form.Width(), form.Height(), false}),
                  c.Expected)
            << "saved at " << c.SavedAt;
        EXPECT_EQ(form.CurrentSettings().FailureColumns, c.Columns) << "saved at " << c.SavedAt;
        EXPECT_EQ(
            form.TestTree()->header()->sectionSize(GUITestRunner::TTestTreeModel::DurationColumn),
            90)
            << "saved at " << c.SavedAt;
        // Whatever density the file named, the window records its own, because its geometry has
        // been converted by now.
        EXPECT_EQ(form.CurrentSettings().PixelsPerInch, 144);
        FreeRunner(form);
    }
}

// A file from before the tree's column was saved opens with the default width.
TEST_F(RunnerWindowSettings, AFileWithoutTheTreeColumnKeepsItsDefaultWidth) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the window reads it. No density is given, hence the failure columns stay unscaled below.
    std::ofstream(SettingsPath) << "[GUITestRunner Config]\nFailureColumns=100,120,140,60\n";
    TGUITestRunner& form = NewRunner();
    EXPECT_EQ(form.TestTree()->header()->sectionSize(GUITestRunner::TTestTreeModel::DurationColumn),
              GUITestRunner::DurationColumnWidth * form.PixelsPerInch() / 96);
    EXPECT_EQ(form.CurrentSettings().FailureColumns, (std::vector<int>{100, 120, 140, 60}));
}

TEST_F(RunnerWindowSettings, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
    // Opening a FIFO for reading blocks until a writer comes, so a loader that simply opened the
    // path would hang here.
    ASSERT_EQ(mkfifo(SettingsPath.c_str(), 0600), 0);
    {
        TGUITestRunner& form = NewRunner();
        EXPECT_TRUE(form.StatusMessage().contains("dunit.ini"))
            << form.StatusMessage().toStdString();
        EXPECT_FALSE(form.SaveConfiguration());
        form.Action("AutoSaveAction")->trigger(); // would write the choice at once
        // This second trigger puts the option back on, so that freeing the window attempts an
        // automatic save as well.
        form.Action("AutoSaveAction")->trigger();
        FreeRunner(form); // auto-save is on
    }
    // Writing a new file and renaming it over the path would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_fifo(SettingsPath)) << "the file was replaced";

    // An oversized file: kept byte for byte.
    std::filesystem::remove(SettingsPath);
    // One byte over the limit, the smallest size that must be refused.
    const std::string big(GUITestRunner::MaxSettingsFileSize + 1, '#');
    std::ofstream(SettingsPath, std::ios::binary) << big;
    {
        TGUITestRunner& form = NewRunner();
        EXPECT_FALSE(form.StatusMessage().isEmpty());
        FreeRunner(form);
    }
    EXPECT_EQ(ReadFile(SettingsPath), big);
}

TEST_F(RunnerWindowSettings, AFailedSaveIsShownInTheStatusLine) {
    // A directory blocks the write even for a user whom file permissions would not stop.
    std::filesystem::create_directory(SettingsPath); // a folder where the file should be
    TGUITestRunner& form = NewRunner();
    EXPECT_FALSE(form.SaveConfiguration());
    EXPECT_FALSE(form.StatusMessage().isEmpty());
    EXPECT_NE(form.StatusMessage(), "Configuration saved");
}

// In a narrow window the sentence loses the middle of its path, not its reason, and the
// whole of it is the status line's tooltip.
TEST_F(RunnerWindowSettings, AFailedSaveKeepsItsReasonReadableInANarrowWindow) {
    std::filesystem::create_directory(SettingsPath);
    TGUITestRunner& form = NewRunner();
    form.Show();
    auto* line = form.Window()->findChild<GUITestRunner::TStatusLine*>("StatusLine");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(form.SaveConfiguration());
    const QString message = form.StatusMessage();
    const QString path = QString::fromStdString(SettingsPath);
    const qsizetype at = message.indexOf(path);
    ASSERT_GE(at, 0) << message.toStdString();
    // The sentence is split around its path: what stands before and after must survive the
    // shortening, only the path may lose characters.
    const QString before = message.left(at);
    const QString after = message.mid(at + path.size());
    // An empty ending would make the endsWith check below pass without proving anything.
    ASSERT_FALSE(after.trimmed().isEmpty()) << message.toStdString();
    // Room for the sentence and half its path.
    const QFontMetrics metrics = line->fontMetrics();
    // If the sentence is 600 pixels wide and its path 300, the room is 450: too little for the
    // whole, but enough for the other 300 and half the path.
    const int room = metrics.horizontalAdvance(message) - metrics.horizontalAdvance(path) / 2;
    ASSERT_TRUE(WaitFor([&] {
        // Adds what the window needs besides the line. With a window of 800, a line of 780 and a
        // room of 450, the new width is 800 - 780 + 450 = 470.
        form.Window()->resize(form.Window()->width() - line->contentsRect().width() + room, 400);
        return line->contentsRect().width() == room;
    })) << line->contentsRect().width()
        << " for " << room;

    const QString shown = line->ShownText();
    EXPECT_NE(shown, message);
    EXPECT_TRUE(shown.startsWith(before)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(after)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), room);

    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), line->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(line, &hover);
    EXPECT_EQ(QToolTip::text(), message);
    // The tooltip is shared by the whole program and would otherwise outlast this test.
    QToolTip::hideText();
}

// Maximized, whether restored so or by the user: the normal placement is what is saved,
// with the mark, and the next window comes back maximized over that same placement.
TEST_F(RunnerWindowSettings, AMaximizedWindowKeepsItsNormalPlacementAndComesBackMaximized) {
    TRunnerSettings saved;
    saved.Placement = TPlacement{40, 30, 500, 400, true};
    ASSERT_EQ(GUITestRunner::SaveSettings(SettingsPath, saved), "");
    {
        TGUITestRunner& form = NewRunner();
        form.Show();
        EXPECT_TRUE(WaitFor([&] { return form.Window()->isMaximized(); }));
        // The size on screen is now the maximized one, so the placement must come from the normal
        // geometry behind it.
        EXPECT_EQ(form.CurrentSettings().Placement, saved.Placement);
        ASSERT_TRUE(form.SaveConfiguration());
        FreeRunner(form);
    }
    EXPECT_EQ(LoadSettings(SettingsPath).Settings.Placement, saved.Placement);

    // The same rectangle without the mark, so this time the window opens normal and is maximized
    // afterwards.
    saved.Placement->Maximized = false;
    ASSERT_EQ(GUITestRunner::SaveSettings(SettingsPath, saved), "");
    TGUITestRunner& form = NewRunner();
    form.Show();
    form.Window()->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return form.Window()->isMaximized(); }));
    EXPECT_EQ(form.CurrentSettings().Placement, (TPlacement{40, 30, 500, 400, true}));
    form.Window()->showNormal();
    ASSERT_TRUE(WaitFor([&] { return !form.Window()->isMaximized(); }));
    EXPECT_EQ(form.CurrentSettings().Placement, saved.Placement);
}

// Two windows on one file: the second save wins, and says whose settings it replaced.
TEST_F(RunnerWindowSettings, ASaveOverAnotherWindowsSaveSaysSo) {
    TGUITestRunner& first = NewRunner();
    // Made before the first one saves, so that save changes the file behind this window's back.
    TGUITestRunner& second = NewRunner();
    ASSERT_TRUE(first.SaveConfiguration());
    EXPECT_EQ(first.StatusMessage(), "Configuration saved");
    // Makes the two windows' settings differ, so the file shows which save won.
    second.Model().SetChecked(4, false);
    ASSERT_TRUE(second.SaveConfiguration());
    EXPECT_TRUE(second.StatusMessage().contains("another program"))
        << second.StatusMessage().toStdString();
    EXPECT_FALSE(LoadSettings(SettingsPath).Settings.Selection.empty());
    FreeRunner(second);
    FreeRunner(first);
}

// A size that does not fit the screen at a higher density is fitted there, but the size the
// user set is what is saved: back at the first density it comes back whole. A size the user
// then sets by hand is theirs.
TEST_F(RunnerWindowSettings, TheUsersSizeOutlivesADensityAtWhichItDidNotFit) {
    UseDensity(96);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const TPlacement user{area.left(), area.top(), area.width() * 3 / 4, area.height() * 3 / 4,
                          false};
    TRunnerSettings saved;
    saved.PixelsPerInch = 96;
    saved.Placement = user;
    ASSERT_EQ(GUITestRunner::SaveSettings(SettingsPath, saved), "");
    {
        UseDensity(192);
        TGUITestRunner& form = NewRunner();
        form.Show();
        // Twice the size is more than the screen: the window is fitted to it.
        EXPECT_LE(form.Width(), area.width());
        EXPECT_LE(form.Height(), area.height());
        ASSERT_TRUE(form.SaveConfiguration());
        FreeRunner(form);
    }
    const auto placement = LoadSettings(SettingsPath).Settings.Placement;
    ASSERT_TRUE(placement);
    EXPECT_EQ(QSize(placement->Width, placement->Height), QSize(user.Width * 2, user.Height * 2));
    {
        UseDensity(96);
        TGUITestRunner& form = NewRunner();
        form.Show();
        EXPECT_EQ(form.Width(), user.Width);
        EXPECT_EQ(form.Height(), user.Height);
        FreeRunner(form);
    }

    UseDensity(192);
    TGUITestRunner& form = NewRunner();
    form.Show();
    const QSize chosen =
        form.Window()->size().expandedTo(form.Window()->minimumSize() + QSize(20, 20)) -
        QSize(10, 10);
    form.Window()->resize(chosen);
    ASSERT_TRUE(WaitFor([&] { return form.Window()->size() == chosen; }));
    EXPECT_EQ(form.CurrentSettings().Placement->Width, chosen.width());
    EXPECT_EQ(form.CurrentSettings().Placement->Height, chosen.height());
}

namespace {

// The folder the next save dialog of `command` opens in, as the dialog shows it; the dialog
// is cancelled.
std::string SaveDialogFolder(TGUITestRunner& form, const char* command) {
    QString folder;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return; // not shown yet
        }
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    answerer.start(10);
    form.Action(command)->setEnabled(true);
    form.Action(command)->trigger();
    answerer.stop();
    return folder.toStdString();
}

} // namespace

// Both save dialogs start in the home folder, never the working directory; after a save,
// in that save's folder, also in the next window through the settings file; a folder that
// has gone since gives the home folder again.
TEST_F(RunnerWindowSettings, SaveDialogsStartWhereTheLastSaveWentElseAtHome) {
    const QByteArray savedHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });
    const QString home = Text(Dir("home"));
    const QString results = Text(Dir("results"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(results));
    qputenv("HOME", home.toUtf8());
    const QString working = QDir::currentPath();
    ASSERT_NE(working, home);
    {
        TGUITestRunner& form = NewRunner();
        form.Window()->show();
        EXPECT_EQ(SaveDialogFolder(form, "SaveResultsAction"), home.toStdString());
        EXPECT_EQ(SaveDialogFolder(form, "SaveReportAction"), home.toStdString());
        form.RunSelected();
        ASSERT_TRUE(form.SaveResults(results + "/run.xml"));
        EXPECT_EQ(SaveDialogFolder(form, "SaveReportAction"), results.toStdString());
        EXPECT_EQ(SaveDialogFolder(form, "SaveResultsAction"), results.toStdString());
        // A save that failed went nowhere: the folder stays.
        QFile blocked(home + "/blocked");
        ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
        blocked.close();
        EXPECT_FALSE(form.SaveResults(home + "/blocked/run.xml"));
        EXPECT_EQ(SaveDialogFolder(form, "SaveResultsAction"), results.toStdString());
        FreeRunner(form); // auto-save
    }
    EXPECT_EQ(LoadSettings(SettingsPath).Settings.SaveFolder, results.toStdString());
    {
        TGUITestRunner& form = NewRunner();
        form.Window()->show();
        EXPECT_EQ(SaveDialogFolder(form, "SaveResultsAction"), results.toStdString());
        FreeRunner(form);
    }
    ASSERT_TRUE(QDir(results).removeRecursively());
    TGUITestRunner& form = NewRunner();
    form.Window()->show();
    EXPECT_EQ(SaveDialogFolder(form, "SaveReportAction"), home.toStdString());
}
