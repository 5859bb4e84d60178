/*
 * Gathers what two help boxes say as plain data, then builds the Qt dialogs from that data. For
 * the shortcuts, three lists of rows are joined into one table; for the About box, AboutFacts
 * fills a TAboutFacts, AboutText turns it into rich text and MakeAbout puts that in a message box.
 * The Make functions return a box that is sized but not shown, owned by the caller. The Show
 * functions find the parent's available area, build the box for it, adjust its frame and only then
 * run it modally.
 */
#include "platform/runner/window/HelpDialogs.h"

#include "platform/runner/settings/SettingsStores.h"
#include "platform/runner/widgets/PicturesPane.h"
#include "platform/runner/window/FrameFit.h"
#include "platform/runner/window/RunnerCommands.h"
#include "platform/system/ModulePath.h"
#include "platform/system/MulDiv.h"
#include "platform/system/SettingsLocation.h"
#include "platform/system/Version.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace GUITestRunner {

namespace {

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The build folder of a program run from it: the nearest of the few folders above the
// executable that holds CMake's cache (the programs lie a level or two inside it).
std::filesystem::path BuildTreeOf(const std::filesystem::path& executable) {
    // With an error code, is_regular_file reports a folder it cannot read as false instead of
    // throwing, so the climb goes on.
    std::error_code ignored;
    std::filesystem::path folder = executable.parent_path();
    // The first folder tested is the executable's own, then up to three above it: for
    // /a/b/c/d/prog these are /a/b/c/d, /a/b/c, /a/b and /a.
    for (int level = 0; level < 4 && !folder.empty(); ++level) {
        if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", ignored)) {
            return folder;
        }
        // The root is its own parent, so without this stop a program near the root would test the
        // same folder again.
        if (folder == folder.parent_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    // The empty path means that no cache was found; SettingsReason picks its wording by it.
    return {};
}

} // namespace

// The order of the tests decides the answer. A file beside the executable is explained by its
// place before IsInstalled is asked, and the last sentence is left for a path elsewhere used by a
// program that is not installed.
QString SettingsReason(const std::filesystem::path& executable, const std::string& path) {
    if (path.empty()) {
        return "The program is installed, but no configuration folder is known ($XDG_CONFIG_HOME "
               "and $HOME are unset), so settings cannot be saved.";
    }
    if (std::filesystem::path(path).parent_path() == executable.parent_path()) {
        const std::filesystem::path build = BuildTreeOf(executable);
        const QString folder = QString::fromStdString(executable.parent_path().string());
        return build.empty() ? "Not installed: run from " + folder +
                                   ", so the settings file lies beside the executable."
                             : "Run from its build tree " + QString::fromStdString(build.string()) +
                                   ": the settings file lies beside the executable.";
    }
    if (sys::IsInstalled(executable)) {
        return "An installed program keeps its settings in your configuration folder "
               "($XDG_CONFIG_HOME, by default ~/.config), never in the folders its package "
               "owns.";
    }
    return "The settings file was chosen for this session.";
}

std::vector<TShortcut> ShortcutList() {
    std::vector<TShortcut> list;
    for (const TCommand& command : CommandTable()) {
        // A default-constructed combination marks a command without a key, which gets no row.
        if (command.Key == QKeyCombination()) {
            continue;
        }
        list.push_back({QKeySequence(command.Key).toString(QKeySequence::NativeText),
                        WithoutMnemonics(QString::fromUtf8(command.Text)),
                        WithoutMnemonics(MenuTitle(command.Menu))});
    }
    return list;
}

std::vector<TShortcut> PaneShortcutList() {
    const auto key = [](QKeyCombination combination) {
        return QKeySequence(combination).toString(QKeySequence::NativeText);
    };
    // Qt's digit key codes are consecutive, so Key_0 + n is the key of digit n, for n up to 9. The
    // words "first to ninth" are fixed text and have to change together with DensityTabKeys.
    return {{key(ActualSizeKey), "Pictures at 100 % or fitted to the pane", "Pictures pane"},
            {key(DensityTabModifier | Qt::Key_1) + " to " +
                 key(DensityTabModifier | static_cast<Qt::Key>(Qt::Key_0 + DensityTabKeys)),
             "The pictures of the first to ninth density", "Pictures pane"}};
}

// These rows are written by hand, not read from the command table, so a change to a key that a
// view handles has to be repeated here.
std::vector<TShortcut> ViewShortcutList() {
    const auto key = [](Qt::Key each) {
        return QKeySequence(each).toString(QKeySequence::NativeText);
    };
    return {{key(Qt::Key_Escape), "Clear the filter", "Filter field"},
            {key(Qt::Key_Space), "Tick or untick the current test or suite", "Test tree"},
            {"Enter", "Open the selected failure's place in the editor", "Failure list"},
            {key(Qt::Key_Escape), "Close the form a test shows, as its close box does",
             "A test's form"}};
}

TAboutFacts AboutFacts(int pixelsPerInch, const std::string& settingsPath, bool nativeStore,
                       const ui::TScreen* screen) {
    const std::filesystem::path executable = sys::ModuleFileName();
    TAboutFacts facts;
    facts.Program = QString::fromStdString(executable.filename().string());
    facts.Version = FromView(sys::ProgramVersion());
    // qVersion() answers for the Qt library loaded at run time, which can be newer than the
    // headers the program was built with.
    facts.QtVersion = QString::fromLatin1(qVersion());
    facts.PixelsPerInch = pixelsPerInch;
    // The screen can explain only its own density. With a window at 144 and a screen at 96, or
    // with no screen, both fields stay empty and AboutText shows the number alone.
    if (screen && screen->PixelsPerInch() == pixelsPerInch) {
        facts.DensitySource = QString::fromStdString(screen->Source());
        facts.DensityIgnored = QString::fromStdString(screen->Ignored());
    }
    if (nativeStore) {
        facts.SettingsFile = QString::fromStdString(NativeStorePath());
        facts.SettingsReason = "Options › Use the native settings store is on; " +
                               QString::fromStdString(settingsPath) + " only says so.";
    } else {
        facts.SettingsFile = QString::fromStdString(settingsPath);
        facts.SettingsReason = SettingsReason(executable, settingsPath);
    }
    return facts;
}

// Each fact is escaped because the box reads the result as rich text: a "<" or "&" in a path would
// otherwise be taken as markup.
QString AboutText(const TAboutFacts& facts) {
    QString density = QString::number(facts.PixelsPerInch) + " ppi";
    if (!facts.DensitySource.isEmpty()) {
        density += ", from " + facts.DensitySource;
    }
    // Escaped before the line break is added, so that the break stays markup; the ignored part is
    // then escaped by itself.
    density = density.toHtmlEscaped();
    if (!facts.DensityIgnored.isEmpty()) {
        density += "<br>" + facts.DensityIgnored.toHtmlEscaped();
    }
    // One arg call with all the values replaces the markers in a single pass, so a "%1" inside a
    // path stays as it is. Chained calls would replace it.
    return QString("<p><b>%1</b> %2</p>"
                   "<p>Qt %3<br>Display density: %4</p>"
                   "<p>Settings: %5<br>%6</p>")
        .arg(facts.Program.toHtmlEscaped(), facts.Version.toHtmlEscaped(),
             facts.QtVersion.toHtmlEscaped(), density,
             facts.SettingsFile.isEmpty() ? QString("none") : facts.SettingsFile.toHtmlEscaped(),
             facts.SettingsReason.toHtmlEscaped());
}

std::unique_ptr<QDialog> MakeKeyboardShortcuts(QWidget* parent, int pixelsPerInch,
                                               const TScreenArea& area) {
    const int ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle("Keyboard shortcuts");
    dialog->setObjectName("KeyboardShortcutsDialog");
    dialog->setAccessibleName("Keyboard shortcuts");
    auto* layout = new QVBoxLayout(dialog.get());
    std::vector<TShortcut> list = ShortcutList();
    for (TShortcut& shortcut : PaneShortcutList()) {
        list.push_back(std::move(shortcut));
    }
    for (TShortcut& shortcut : ViewShortcutList()) {
        list.push_back(std::move(shortcut));
    }
    // The table and the buttons have the dialog as parent and are freed with it; the table
    // likewise owns the items set into it.
    auto* table = new QTableWidget(static_cast<int>(list.size()), 3, dialog.get());
    table->setObjectName("ShortcutTable");
    table->setAccessibleName("Shortcuts");
    table->setAccessibleDescription("Each key of the window, its command and its menu");
    table->setHorizontalHeaderLabels({"Key", "Command", "Menu"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const TShortcut& shortcut = list[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(shortcut.Key));
        table->setItem(row, 1, new QTableWidgetItem(shortcut.Command));
        table->setItem(row, 2, new QTableWidgetItem(shortcut.Menu));
    }
    // Has to follow the filling: the sizes are measured from the items, and the sums below are
    // made from them.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
    buttons->setObjectName("ShortcutButtons");
    // The Close button has the reject role, so pressing it emits rejected; without this connection
    // it would not close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    // Wide enough for every column and tall enough for every row, where the screen has the
    // room; where it has not, the table scrolls inside a box that fits.
    const QMargins margins = layout->contentsMargins();
    // frameWidth is the width of one side, hence twice. The spare pixels added next scale with the
    // density: 8 at 96 ppi, 12 at 144.
    const int frame = 2 * table->frameWidth();
    int width = frame + margins.left() + margins.right() + sys::MulDiv(8, ppi, 96);
    for (int column = 0; column < table->columnCount(); ++column) {
        width += table->columnWidth(column);
    }
    int rows = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        rows += table->rowHeight(row);
    }
    const int height = margins.top() + margins.bottom() + layout->spacing() + frame +
                       table->horizontalHeader()->sizeHint().height() + rows +
                       buttons->sizeHint().height() + sys::MulDiv(4, ppi, 96);
    // The scroll bar's width is always included, so a table that has to scroll vertically does not
    // lose that width from its columns.
    const QSize fitted =
        FittedSize(QSize(width + table->verticalScrollBar()->sizeHint().width(), height),
                   ExpectedFrame(ppi), area);
    dialog->resize(fitted);
    return dialog;
}

std::unique_ptr<QMessageBox> MakeAbout(QWidget* parent, const TAboutFacts& facts,
                                       const TScreenArea& area) {
    const int ppi = facts.PixelsPerInch > 0 ? facts.PixelsPerInch : 96;
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName("AboutBox");
    box->setAccessibleName("About");
    box->setWindowTitle("About " + facts.Program);
    const int side = sys::MulDiv(64, ppi, 96);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        box->setIconPixmap(icon.pixmap(side, side));
    }
    box->setTextFormat(Qt::RichText);
    box->setText(AboutText(facts));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Qt does not scale the box for the density: wide enough for a path, at any density,
    // but no wider than the box may be beside the icon and the margins. Qt caps the box at
    // the screen's width less 480 (at 1000; a screen of up to 1024 pixels whole) and cuts a
    // text wider than that, where a narrower one wraps.
    const int screen = std::min(area.Width, AvailableAreaOf(parent).Width);
    // A screen 1920 wide gives 1000, one 1280 wide gives 800, and one 1024 wide gives 1024.
    const int widest = screen <= 1024 ? screen : std::min(screen - 480, 1000);
    const TFrameMargins frame = ExpectedFrame(ppi);
    // What is left for the text beside the icon and the margins. At 192 ppi with 800 as the limit,
    // the icon takes 128 and the margins 200, leaving 472; the wanted 880 is then cut to 472.
    const int room =
        std::min(widest, area.Width - frame.Left - frame.Right) - side - sys::MulDiv(100, ppi, 96);
    // Keeps the width positive when a tiny area leaves no room or a negative one.
    const int textWidth = std::max(1, std::min(sys::MulDiv(440, ppi, 96), room));
    // QMessageBox works out its own size from its contents when shown, so the width is set on its
    // text label, found by the object name Qt gives it.
    box->setStyleSheet(QString("QLabel#qt_msgbox_label { min-width: %1px; }").arg(textWidth));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

void ShowKeyboardShortcuts(QWidget* parent, int pixelsPerInch) {
    const std::unique_ptr<QDialog> dialog =
        MakeKeyboardShortcuts(parent, pixelsPerInch, AvailableAreaOf(parent));
    // Comes before exec, which returns only when the dialog is closed. The unique_ptr then deletes
    // the dialog, which also takes it off its parent's list of children.
    KeepFrameInArea(*dialog);
    dialog->exec();
}

// The box shows the facts as they were when passed in; nothing updates them while it is open.
void ShowAbout(QWidget* parent, const TAboutFacts& facts) {
    const std::unique_ptr<QMessageBox> box = MakeAbout(parent, facts, AvailableAreaOf(parent));
    KeepFrameInArea(*box);
    box->exec();
}

} // namespace GUITestRunner
