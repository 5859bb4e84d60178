#pragma once

// The runner window's settings: placement, pane sizes, options and the selection of
// tests. They live in "dunit.ini" beside the executable, or in Qt's native settings store
// when the user chooses it (the INI file then only says so).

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
inline constexpr std::string_view SettingsFileName = "dunit.ini";
// A settings file is a few kilobytes; anything much larger is not ours to read.
inline constexpr std::size_t MaxSettingsFileSize = 4 * 1024 * 1024;
// Where the native store keeps them (QSettings organisation and application).
inline constexpr std::string_view NativeOrganization = "DUnit";
inline constexpr std::string_view NativeApplication = "GUITestRunner";

struct TRunnerOptions {
    bool AutoSave = true;
    bool UseRegistry = false;
    bool HideTestNodesOnOpen = false;
    bool ShowTestedNode = true;
    bool BreakOnFailures = false;
    bool MessagePaneVisible = true; // key "ErrorBoxVisible", as dunit.ini files have it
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
    {"UseRegistry", &TRunnerOptions::UseRegistry},
    {"HideTestNodesOnOpen", &TRunnerOptions::HideTestNodesOnOpen},
    {"ShowTestedNode", &TRunnerOptions::ShowTestedNode},
    {"BreakOnFailures", &TRunnerOptions::BreakOnFailures},
    {"ErrorBoxVisible", &TRunnerOptions::MessagePaneVisible},
};

struct TPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    bool operator==(const TPlacement&) const = default;
};

struct TRunnerSettings {
    std::optional<TPlacement> Placement; // none: the window's default size, centred
    std::vector<int> TreeSplitter;       // tree above results
    std::vector<int> ResultSplitter;     // failure list above message pane
    // The density the geometry above was saved at; 0: not recorded, counts as the current one.
    int PixelsPerInch = 0;
    std::vector<int> FailureColumns; // widths of the failure list's columns
    TRunnerOptions Options;
    // The command that opens a failure's place, with {file} and {line}; none: the default
    // from $VISUAL or $EDITOR, or the desktop's opener.
    std::optional<std::string> EditorCommand;
    // Path of a node in the tree -> its check box. Nodes not listed keep their default.
    std::unordered_map<std::string, bool> Selection;
};

// The path of a node from the names of the root down to it, joined by '/' ('/' and '%'
// inside a name written as %2F and %25).
std::string TestPath(const std::vector<std::string_view>& names);
std::string AppendTestPath(std::string_view parentPath, std::string_view name);

// Settings to and from the INI layout (pure). Every value is range-checked: one that does
// not parse or lies out of range keeps its default.
TRunnerSettings DecodeSettings(const TIniFile& ini);
TIniFile EncodeSettings(const TRunnerSettings& settings);
// Writes only the keys the runner owns into an existing file image; every other line stays.
void EncodeSettings(const TRunnerSettings& settings, TIniFile& ini);

// The settings carried from settings.PixelsPerInch to another density with MulDiv: the
// placement, both splitters and the column widths. A source of 0 leaves them unchanged.
TRunnerSettings RescaledTo(const TRunnerSettings& settings, int pixelsPerInch);

// The part of a screen that windows may use, in device pixels.
struct TScreenArea {
    int Left;
    int Top;
    int Width;
    int Height;
};
// The placement moved and shrunk as little as needed to lie on and fit within one of the
// screens: the one it overlaps most, or the first when it is off all of them. Computed in
// 64 bits, so any 32-bit values are safe. With no usable screen it comes back unchanged.
TPlacement ReachablePlacement(const TPlacement& placement, std::span<const TScreenArea> screens);

// Where the settings file lives: "dunit.ini" in the executable's folder, unless a test
// or a tool pointed it elsewhere.
std::string SettingsFilePath();
// Overrides the file for this process; an empty path restores the default.
void SetSettingsFilePath(std::string path);

struct TLoadedSettings {
    TRunnerSettings Settings;
    // One sentence for the status bar when the file or the native store could not be used;
    // empty when all is well or the file simply does not exist.
    std::string Problem;
    // False when a file exists that could not be read: saving would destroy it.
    bool CanOverwrite = true;
};
// Loads from the file (and the native store when the file says so). Never fails: what is
// missing, unusable or corrupt gives defaults. Only a regular file of at most
// MaxSettingsFileSize bytes is read; a FIFO or device never blocks.
TLoadedSettings LoadSettings(const std::string& iniPath);
// Saves to the file or the native store, changing only the runner's own keys: comments,
// foreign sections and unknown keys stay byte for byte. A file that cannot be read is never
// overwritten. Returns an empty string on success, else one sentence saying why not.
std::string SaveSettings(const std::string& iniPath, const TRunnerSettings& settings);
// Saves just the Auto-save choice, at once, with the same care.
std::string SaveAutoSave(const std::string& iniPath, bool autoSave);

// The native store as an INI image, and back (replacing what it held of ours).
TIniFile ReadNativeStore();
std::string WriteNativeStore(const TIniFile& ini);

} // namespace GUITestRunner
