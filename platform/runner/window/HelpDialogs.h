#pragma once

// Help > Keyboard shortcuts and Help > About. The shortcuts are listed from the command
// table, so the list cannot disagree with the keys; the About box says which build runs,
// on which Qt, at which density, and which settings file it uses and why.

#include "platform/runner/settings/SettingsGeometry.h"
#include "platform/ui/Screen.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QMessageBox;
class QWidget;

namespace GUITestRunner {

struct TShortcut {
    QString Key;     // as the menus show it: "Ctrl+Shift+S"
    QString Command; // without its mnemonic: "Save results as…"
    QString Menu;    // "File"
};
// Every command of the table that has a key, in the table's order.
std::vector<TShortcut> ShortcutList();
// The Pictures pane's own keys (100 %, the densities' tabs), listed after the table's.
std::vector<TShortcut> PaneShortcutList();
// The keys a view or field takes where it has the focus (Esc in the filter, Enter in the
// failure list, Space in the tree, Esc in a test's form), listed last.
std::vector<TShortcut> ViewShortcutList();

struct TAboutFacts {
    QString Program; // the executable's name
    QString Version;
    QString QtVersion; // the Qt library the program runs on
    int PixelsPerInch = 96;
    QString DensitySource;  // where the density came from: "Xft.dpi 144", "--density"
    QString DensityIgnored; // what its choice passed over, a sentence each
    QString SettingsFile;
    QString SettingsReason; // one sentence: why that file
};
// What the About box says, for this program and the settings file it uses now; the density's
// source is `screen`'s when the density is its own.
TAboutFacts AboutFacts(int pixelsPerInch, const std::string& settingsPath, bool nativeStore,
                       const ui::TScreen* screen = ui::Screen);
// Why the program at `executable` uses the settings file at `settingsPath`, in one sentence
// that says where it runs from: its build tree (a folder above it holds CMakeCache.txt), an
// installation, or a copy elsewhere.
QString SettingsReason(const std::filesystem::path& executable, const std::string& settingsPath);
// The facts as the box's rich text.
QString AboutText(const TAboutFacts& facts);

// The two boxes over `parent`, sized for `pixelsPerInch` and, with the frame a window
// manager adds, no larger than `area`: the shortcuts' table scrolls when its rows do not
// fit, and the About text wraps.
std::unique_ptr<QDialog> MakeKeyboardShortcuts(QWidget* parent, int pixelsPerInch,
                                               const TScreenArea& area);
std::unique_ptr<QMessageBox> MakeAbout(QWidget* parent, const TAboutFacts& facts,
                                       const TScreenArea& area);

// The two boxes, modal over `parent`, in the available area of its screen.
void ShowKeyboardShortcuts(QWidget* parent, int pixelsPerInch);
void ShowAbout(QWidget* parent, const TAboutFacts& facts);

} // namespace GUITestRunner
