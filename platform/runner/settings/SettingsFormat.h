#pragma once

// The runner window's settings and their INI form: placement, pane sizes, options and the
// selection of tests, decoded with a range check on every value and encoded as the runner's
// own keys, so the same text serves "dunit.ini" and the native store.

#include "platform/runner/settings/IniFile.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace GUITestRunner {

inline constexpr std::string_view ConfigSection = "GUITestRunner Config";
// One key per node whose check box differs from its default ("0" cleared, "1" set): its
// path in the tree.
inline constexpr std::string_view SelectionSection = "GUITestRunner Selection";
// A settings file is a few kilobytes; anything much larger is not ours to read, nor to write.
inline constexpr std::size_t MaxSettingsFileSize = 4 * 1024 * 1024;

struct TRunnerOptions {
    bool AutoSave = true;
    // The settings live in the native store; the file only says so (key "UseRegistry").
    bool UseNativeStore = false;
    bool HideTestNodesOnOpen = false;
    bool ShowTestedNode = true;
    bool BreakOnFailures = false;
    bool MessagePaneVisible = true; // key "ErrorBoxVisible", as dunit.ini files have it
    bool PicturesPaneVisible = true;
    bool operator==(const TRunnerOptions&) const = default;
};

// Each option once: its key in the settings and its member (the command table says which
// command toggles it).
struct TOptionField {
    const char* Key;
    bool TRunnerOptions::*Member;
};
inline constexpr TOptionField OptionFields[] = {
    {"AutoSave", &TRunnerOptions::AutoSave},
    {"UseRegistry", &TRunnerOptions::UseNativeStore},
    {"HideTestNodesOnOpen", &TRunnerOptions::HideTestNodesOnOpen},
    {"ShowTestedNode", &TRunnerOptions::ShowTestedNode},
    {"BreakOnFailures", &TRunnerOptions::BreakOnFailures},
    {"ErrorBoxVisible", &TRunnerOptions::MessagePaneVisible},
    {"PicturesPaneVisible", &TRunnerOptions::PicturesPaneVisible},
};
inline constexpr std::string_view NativeStoreKey = "UseRegistry";

struct TPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    bool operator==(const TPlacement&) const = default;
};

// 100 %, 125 %, 150 % and 200 % scaling.
inline std::vector<int> DefaultDensities() {
    return {96, 120, 144, 192};
}

struct TRunnerSettings {
    // The window's normal (not maximized) placement; none: the default size, centred.
    std::optional<TPlacement> Placement;
    std::vector<int> TreeSplitter;     // tree above results
    std::vector<int> ResultSplitter;   // failure list above message pane
    std::vector<int> PicturesSplitter; // tree and results beside the Pictures pane
    // The density the geometry above was saved at; 0: not recorded, counts as the current one.
    int PixelsPerInch = 0;
    std::vector<int> FailureColumns; // widths of the failure list's columns
    // Widths of the tree's columns that do not stretch (the time); key "TreeColumns", which
    // older files lack: then the default width holds.
    std::vector<int> TreeColumns;
    TRunnerOptions Options;
    // The command that opens a failure's place, with {file} and {line}; none: the default
    // from $VISUAL or $EDITOR, or the desktop's opener.
    std::optional<std::string> EditorCommand;
    // Run at all densities runs the tests at each of these (key "Densities", "96,120,…").
    std::vector<int> Densities = DefaultDensities();
    // The folder the last save (results or report) went to, where the next save dialog
    // starts (key "SaveFolder"); none: the home folder.
    std::optional<std::string> SaveFolder;
    // Path of a node in the tree -> its check box. Nodes not listed keep their default.
    std::unordered_map<std::string, bool> Selection;
};

// The path of a node from the names of the root down to it, joined by '/' ('/', '%' and '\'
// inside a name written as %2F, %25 and %5C).
std::string TestPath(const std::vector<std::string_view>& names);
std::string AppendTestPath(std::string_view parentPath, std::string_view name);

// Whether `path` can be a save folder: absolute, no NUL, shorter than the system's path
// limit. Anything else in a file is damage, and is not written either.
bool IsSaveFolder(std::string_view path);

// Settings to and from the INI layout (pure). Every value is range-checked: one that does
// not parse or lies out of range keeps its default.
TRunnerSettings DecodeSettings(const TIniFile& ini);
TIniFile EncodeSettings(const TRunnerSettings& settings);
// Writes the runner's keys into an existing file image, all of them, so the image holds
// these settings whole (a key with nothing to say is removed); every other line stays.
void EncodeSettings(const TRunnerSettings& settings, TIniFile& ini);
// Removes every key of the runner's but the pointer to the native store, and the selection.
void RemoveRunnerKeys(TIniFile& ini);
// Whether the image says the settings are in the native store.
bool PointsAtNativeStore(const TIniFile& ini);

} // namespace GUITestRunner
