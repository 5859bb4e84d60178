// Help > Keyboard shortcuts lists every key of the command table (and TestProgram(1)
// describes each); Help > About names the version, Qt, the density and the settings file
// in use, and both boxes open from their commands.

#include "RunnerFixture.h"

#include "platform/runner/window/FrameFit.h"
#include "platform/runner/window/HelpDialogs.h"
#include "platform/runner/window/RunnerCommands.h"
#include "platform/system/Version.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace RunnerTests;
using namespace GUITestRunner;

TEST(KeyboardShortcuts, EveryKeyOfTheCommandTableIsListedOnce) {
    const std::vector<TShortcut> list = ShortcutList();
    std::size_t keyed = 0;
    for (const TCommand& command : CommandTable()) {
        if (command.Key == QKeyCombination()) {
            continue;
        }
        ++keyed;
        const QString key = QKeySequence(command.Key).toString(QKeySequence::NativeText);
        const QString text = WithoutMnemonics(QString::fromUtf8(command.Text));
        const auto found = std::find_if(list.begin(), list.end(), [&](const TShortcut& row) {
            return row.Key == key && row.Command == text;
        });
        EXPECT_NE(found, list.end()) << key.toStdString() << " " << text.toStdString();
    }
    EXPECT_EQ(list.size(), keyed);
    EXPECT_GE(keyed, 15u);
    for (const TShortcut& row : list) {
        EXPECT_FALSE(row.Command.contains('&') || row.Menu.contains('&'))
            << row.Command.toStdString();
        EXPECT_FALSE(row.Key.isEmpty() || row.Menu.isEmpty()) << row.Command.toStdString();
    }
}

// The manual page lists the same keys and the Pictures pane's, so it cannot fall behind.
TEST(KeyboardShortcuts, TheManualPageDescribesEachKey) {
    std::ifstream file(WINDOW_MANUAL_PAGE);
    ASSERT_TRUE(file) << WINDOW_MANUAL_PAGE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string page = text.str();
    std::vector<TShortcut> rows = ShortcutList();
    for (const TShortcut& row : PaneShortcutList()) {
        rows.push_back(row);
    }
    for (const TShortcut& row : ViewShortcutList()) {
        rows.push_back(row);
    }
    for (const TShortcut& row : rows) {
        std::string key = row.Key.toStdString();
        std::string troff; // troff writes a hyphen that must stay one as "\-"
        for (const char c : key) {
            troff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(page.find("\n.B " + troff + "\n"), std::string::npos)
            << key << " (" << row.Command.toStdString() << ") is not in TestProgram.1";
    }
}

TEST(AboutBox, NamesVersionQtDensityAndSettingsFile) {
    const TAboutFacts facts = AboutFacts(144, "/somewhere/else/dunit.ini", false);
    const QString text = AboutText(facts);
    for (const QString& part :
         {QString::fromUtf8(sys::ProgramVersion().data(),
                            static_cast<qsizetype>(sys::ProgramVersion().size())),
          "Qt " + QString::fromLatin1(qVersion()), QString("Display density: 144 ppi</p>"),
          QString("/somewhere/else/dunit.ini")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " not in " << text.toStdString();
    }
    EXPECT_FALSE(facts.SettingsReason.isEmpty());

    // Where the density came from, when the screen's is the density shown, and what its
    // choice passed over.
    const ui::TScreen screen(144, "QT_SCALE_FACTOR 1.5 × Xft.dpi 96",
                             "Ignored QT_SCREEN_SCALE_FACTORS \"x\": not a factor.");
    const QString sourced = AboutText(AboutFacts(144, "/somewhere/else/dunit.ini", false, &screen));
    EXPECT_TRUE(
        sourced.contains("Display density: 144 ppi, from QT_SCALE_FACTOR 1.5 × Xft.dpi 96"
                         "<br>Ignored QT_SCREEN_SCALE_FACTORS &quot;x&quot;: not a factor."))
        << sourced.toStdString();
    EXPECT_FALSE(AboutText(AboutFacts(120, "/somewhere/else/dunit.ini", false, &screen))
                     .contains("Xft.dpi"));

    // Beside the executable: said to be the build tree's way.
    const std::string beside =
        (std::filesystem::path(QCoreApplication::applicationFilePath().toStdString())
             .parent_path() /
         "dunit.ini")
            .string();
    EXPECT_TRUE(AboutFacts(96, beside, false).SettingsReason.contains("build tree"));
    // The native store: its own file is named, and the INI file only points at it.
    const TAboutFacts native = AboutFacts(96, beside, true);
    EXPECT_NE(native.SettingsFile.toStdString(), beside);
    EXPECT_TRUE(native.SettingsReason.contains("native")) << native.SettingsReason.toStdString();
    // Markup in a path is shown, not obeyed.
    EXPECT_TRUE(AboutText(AboutFacts(96, "/tmp/<b>x</b>/dunit.ini", false)).contains("&lt;b&gt;"));
}

// Where the program runs from, as About says it: a build tree (named) is one; a copy
// elsewhere is said to be no installation, with its folder, and not called a build tree.
TEST(HelpBoxes, AboutSaysWhereTheProgramReallyRunsFrom) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "build" / "app");
    std::filesystem::create_directories(root / "copy");
    std::ofstream(root / "build" / "CMakeCache.txt") << "# a build tree\n";
    const struct {
        std::filesystem::path Executable;
        QString Said;
        bool BuildTree;
    } cases[] = {
        {root / "build" / "app" / "TestProgram",
         "Run from its build tree " + QString::fromStdString((root / "build").string()), true},
        {root / "copy" / "TestProgram",
         "Not installed: run from " + QString::fromStdString((root / "copy").string()), false},
    };
    for (const auto& c : cases) {
        const QString reason = GUITestRunner::SettingsReason(
            c.Executable, (c.Executable.parent_path() / "dunit.ini").string());
        EXPECT_TRUE(reason.startsWith(c.Said)) << reason.toStdString();
        EXPECT_EQ(reason.contains("build tree"), c.BuildTree) << reason.toStdString();
    }
}

// The shortcuts box in a given available area, at each density: with the frame a window
// manager adds it fits the area; its Close button is inside it; where the rows do not fit,
// the table scrolls to the last; where they do, there is no scroll bar. The About box too.
TEST(HelpBoxes, FitTheAvailableAreaAtEveryDensity) {
    const TScreenArea areas[] = {{0, 0, 1280, 720},
                                 {0, 0, 1366, 768},
                                 {0, 0, 1600, 900},
                                 {0, 0, 1920, 1080},
                                 {0, 24, 800, 456}};
    for (const int ppi : {96, 120, 144, 192}) {
        for (const TScreenArea& area : areas) {
            SCOPED_TRACE(testing::Message() << ppi << " ppi, " << area.Width << "x" << area.Height);
            const TFrameMargins frame = ExpectedFrame(ppi);
            const auto dialog = MakeKeyboardShortcuts(nullptr, ppi, area);
            EXPECT_LE(dialog->width() + frame.Left + frame.Right, area.Width);
            EXPECT_LE(dialog->height() + frame.Top + frame.Bottom, area.Height);
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            const auto* close =
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
            ASSERT_NE(close, nullptr);
            EXPECT_TRUE(dialog->rect().contains(
                QRect(close->mapTo(dialog.get(), QPoint()), close->size())));
            auto* table = dialog->findChild<QTableWidget*>("ShortcutTable");
            const QRect first = table->visualItemRect(table->item(0, 0));
            const QRect last = table->visualItemRect(table->item(table->rowCount() - 1, 0));
            const bool allShown = table->viewport()->rect().contains(first.united(last));
            EXPECT_NE(table->verticalScrollBar()->isVisible(), allShown);
            table->scrollToBottom();
            QCoreApplication::processEvents();
            EXPECT_TRUE(table->viewport()->rect().contains(
                table->visualItemRect(table->item(table->rowCount() - 1, 2))))
                << "the last row cannot be reached";
            dialog->close();

            const auto about = MakeAbout(
                nullptr, AboutFacts(ppi, "/home/someone/.config/TestProgram/dunit.ini", false),
                area);
            about->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
            EXPECT_LE(about->width() + frame.Left + frame.Right, area.Width);
            EXPECT_LE(about->height() + frame.Top + frame.Bottom, area.Height);
            // Its text inside it, wrapped rather than cut.
            const auto* text = about->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(about->rect().contains(text->geometry()))
                << text->geometry().right() << " in " << about->width();
            about->close();
        }
    }
}

// Where the area has the room, every shortcut shows at once, with no scroll bar.
TEST(HelpBoxes, ARoomyAreaShowsEveryShortcutAtOnce) {
    const auto dialog = MakeKeyboardShortcuts(nullptr, 96, {0, 0, 4000, 4000});
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* table = dialog->findChild<QTableWidget*>("ShortcutTable");
    EXPECT_FALSE(table->verticalScrollBar()->isVisible());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(table->viewport()->rect().contains(
        table->visualItemRect(table->item(table->rowCount() - 1, 2))));
}

class HelpCommands : public RunnerFixture {};

// Each Help command opens its box over the window; the box is closed from a timer.
TEST_F(HelpCommands, OpenTheirBoxes) {
    TGUITestRunner& form = NewRunner();
    form.Window()->show();
    struct Case {
        const char* action;
        const char* box;
    };
    for (const Case c : {Case{"KeyboardShortcutsAction", "KeyboardShortcutsDialog"},
                         Case{"AboutAction", "AboutBox"}}) {
        SCOPED_TRACE(c.action);
        QString shown;
        int rows = -1;
        QStringList keys; // the first column, as the box lists it
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                return; // not shown yet
            }
            shown = modal->objectName();
            if (const auto* table = modal->findChild<QTableWidget*>("ShortcutTable")) {
                rows = table->rowCount();
                for (int row = 0; row < rows; ++row) {
                    keys << table->item(row, 0)->text();
                }
            }
            modal->close();
        });
        closer.start(10);
        QAction* action = form.Action(c.action);
        ASSERT_TRUE(action);
        action->trigger();
        EXPECT_EQ(shown.toStdString(), c.box);
        if (std::string_view(c.action) == "KeyboardShortcutsAction") {
            EXPECT_EQ(rows, static_cast<int>(ShortcutList().size() + PaneShortcutList().size() +
                                             ViewShortcutList().size()));
            // The keys the views take, which no command has, are there too.
            for (const char* key : {"Esc", "Space", "Enter"}) {
                EXPECT_TRUE(keys.contains(key)) << key;
            }
        }
    }
}

} // namespace
