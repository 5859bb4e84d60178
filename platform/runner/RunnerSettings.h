#pragma once

// The runner window's settings: placement, pane sizes, options and the selection of
// tests. They live in "dunit.ini" beside the executable, or in Qt's native settings store
// when the user chooses it (the INI file then only says so).

#include "platform/runner/IniFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace GUITestRunner {

inline constexpr std::string_view ConfigSection = "GUITestRunner Config";
// One key per test or suite whose check box the user cleared: its path in the tree.
inline constexpr std::string_view SelectionSection = "GUITestRunner Selection";
inline constexpr std::string_view SettingsFileName = "dunit.ini";
// Where the native store keeps them (QSettings organisation and application).
inline constexpr std::string_view NativeOrganization = "DUnit";
inline constexpr std::string_view NativeApplication = "GUITestRunner";

struct TRunnerOptions {
    bool AutoSave = true;
    bool UseRegistry = false;
    bool HideTestNodesOnOpen = false;
    bool ShowTestedNode = true;
    bool BreakOnFailures = false;
    bool ErrorBoxVisible = true;
    bool operator==(const TRunnerOptions&) const = default;
};

// Each option once: its key in the settings and the command that toggles it.
struct TOptionField {
    const char* Key;
    const char* Action;
    bool TRunnerOptions::*Member;
};
inline constexpr TOptionField OptionFields[] = {
    {"AutoSave", "AutoSaveAction", &TRunnerOptions::AutoSave},
    {"UseRegistry", "UseRegistryAction", &TRunnerOptions::UseRegistry},
    {"HideTestNodesOnOpen", "HideTestNodesOnOpenAction", &TRunnerOptions::HideTestNodesOnOpen},
    {"ShowTestedNode", "ShowTestedNodeAction", &TRunnerOptions::ShowTestedNode},
    {"BreakOnFailures", "BreakOnFailuresAction", &TRunnerOptions::BreakOnFailures},
    {"ErrorBoxVisible", "ErrorBoxVisibleAction", &TRunnerOptions::ErrorBoxVisible},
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
    TRunnerOptions Options;
    // Path of a node in the tree -> its check box. Nodes not listed keep their default.
    std::unordered_map<std::string, bool> Selection;
};

// The path of a node from the names of the root down to it, joined by '/' ('/' and '%'
// inside a name written as %2F and %25).
std::string TestPath(const std::vector<std::string_view>& names);
std::string AppendTestPath(std::string_view parentPath, std::string_view name);

// Settings to and from the INI layout (pure; values that do not parse keep defaults).
TRunnerSettings DecodeSettings(const TIniFile& ini);
TIniFile EncodeSettings(const TRunnerSettings& settings);

// Where the settings file lives: "dunit.ini" in the executable's folder, unless a test
// or a tool pointed it elsewhere.
std::string SettingsFilePath();
// Overrides the file for this process; an empty path restores the default.
void SetSettingsFilePath(std::string path);

// Loads from the file (and the native store when the file says so). Never fails: what is
// missing, unreadable or corrupt gives defaults.
TRunnerSettings LoadSettings(const std::string& iniPath);
// Saves to the file or the native store. Returns an empty string on success, else a
// message saying what could not be written.
std::string SaveSettings(const std::string& iniPath, const TRunnerSettings& settings);

// The native store as an INI image, and back (replacing what it held of ours).
TIniFile ReadNativeStore();
std::string WriteNativeStore(const TIniFile& ini);

} // namespace GUITestRunner
