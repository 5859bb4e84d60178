#pragma once

// Where the runner's settings live: "dunit.ini" beside the executable, or the native store
// (the user's configuration folder) when the file says so. Both are read with the same
// guards (a small regular file only; one that cannot be read is never overwritten) and
// written whole through the one file writer, never past the size the reader accepts.

#include "platform/runner/settings/SettingsFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace GUITestRunner {

inline constexpr std::string_view SettingsFileName = "dunit.ini";

// Where the settings file lives: "dunit.ini" in the executable's folder, unless a test or a
// tool pointed it elsewhere. Paths are bytes, whatever their encoding.
std::string SettingsFilePath();
// Overrides the file for this process; an empty path restores the default.
void SetSettingsFilePath(std::string path);
// The native store: DUnit/GUITestRunner.conf in the user's configuration folder
// (sys::UserConfigFolder: $XDG_CONFIG_HOME, else ~/.config).
std::string NativeStorePath();

struct TLoadedSettings {
    TRunnerSettings Settings;
    // One sentence for the status line when the file or the native store could not be used;
    // empty when all is well or the file simply does not exist.
    std::string Problem;
    // False when a file exists that could not be read: saving would destroy it.
    bool CanOverwrite = true;
};

struct TSaveOutcome {
    bool Saved = false;
    // One sentence for the user: why nothing was saved, with the system's reason; or, when
    // saved, that the save replaced what another program wrote since. Empty: all is well.
    std::string Message;
};

// The stores as one window sees them: it remembers what it last read or wrote in each, so a
// save can tell whether another program (another window) changed them since. The last save
// wins whole; a window whose save was overwritten at once is told so, never "saved".
class TSettingsStores {
public:
    explicit TSettingsStores(std::string filePath);
    const std::string& FilePath() const { return path_; }

    // Never fails: what is missing, unusable or corrupt gives defaults and a Problem.
    TLoadedSettings Load();
    // Saves to the file or the native store, changing only the runner's own keys: comments,
    // foreign sections and unknown keys stay byte for byte.
    TSaveOutcome Save(const TRunnerSettings& settings);
    // Saves just the Auto-save choice, at once, with the same care.
    TSaveOutcome SaveAutoSave(bool autoSave);
    // False while the last load found a store it could not read: an automatic save then
    // leaves it alone. A save the user asks for tries again, and clears it on success.
    bool CanOverwrite() const { return canOverwrite_; }

private:
    // A store's bytes as this window last read or wrote them; Known false: never looked.
    struct TSeen {
        bool Known = false;
        std::optional<std::string> Bytes; // none: there was no file
    };
    struct TImage;
    TSaveOutcome Write(TSeen& seen, const std::string& path, const TImage& image, bool merged);

    std::string path_;
    TSeen file_;
    TSeen native_;
    bool canOverwrite_ = true;
};

// The same for one call, with no memory of an earlier read (tools and tests).
TLoadedSettings LoadSettings(const std::string& filePath);
// Empty on success, else the sentence saying why not.
std::string SaveSettings(const std::string& filePath, const TRunnerSettings& settings);
std::string SaveAutoSave(const std::string& filePath, bool autoSave);

} // namespace GUITestRunner
