// The settings file and the native store: read only when they are small regular files, and
// written whole through the one file writer, with a check that nobody else changed them
// since this window read them and that what was written is what stands there afterwards.

#include "platform/runner/settings/SettingsStores.h"

#include "platform/system/ModulePath.h"
#include "platform/system/OutputFile.h"
#include "platform/system/SettingsLocation.h"
#include "platform/system/SmallFile.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace GUITestRunner {

namespace {

std::string& OverriddenPath() {
    static std::string path;
    return path;
}

std::string NotSavedBecause(const std::string& path, const std::string& reason) {
    return "The settings were not saved: " + path + " " + reason + ".";
}

} // namespace

std::string SettingsFilePath() {
    if (!OverriddenPath().empty()) {
        return OverriddenPath();
    }
    // Beside the executable in a build tree; in the user's folder when installed.
    return sys::SettingsFileOf(sys::ModuleFileName(), SettingsFileName, std::getenv).string();
}

void SetSettingsFilePath(std::string path) {
    OverriddenPath() = std::move(path);
}

std::string NativeStorePath() {
    // The user's configuration folder as the installed program's settings find it (a
    // relative $XDG_CONFIG_HOME ignored, as the XDG rules say).
    const std::filesystem::path config = sys::UserConfigFolder(std::getenv);
    // No home at all: beside wherever the program runs.
    return ((config.empty() ? std::filesystem::path(".config") : config) / "DUnit" /
            "GUITestRunner.conf")
        .string();
}

// A store as it stands, for reading or for changing. Refused when something is there that
// is not a small regular file we can read: then it must not be overwritten.
struct TSettingsStores::TImage {
    bool Refused = false;
    bool Existed = false;
    std::string Reason;
    std::string Bytes;
    TIniFile Ini;

    static TImage Read(const std::string& path) {
        sys::TSmallFile file = sys::ReadSmallFile(path, MaxSettingsFileSize);
        TImage image;
        image.Refused = file.State == sys::TSmallFile::TState::Refused;
        image.Existed = file.State == sys::TSmallFile::TState::Read;
        image.Reason = std::move(file.Reason);
        if (image.Existed) {
            image.Ini = TIniFile::Parse(file.Bytes);
            image.Bytes = std::move(file.Bytes);
        }
        return image;
    }
    std::optional<std::string> Found() const {
        return Existed ? std::optional<std::string>(Bytes) : std::nullopt;
    }
};

TSettingsStores::TSettingsStores(std::string filePath)
    : path_(std::move(filePath)) {}

TLoadedSettings TSettingsStores::Load() {
    TLoadedSettings loaded;
    canOverwrite_ = true;
    // A store that cannot be read gives the defaults and is never written over.
    const auto refuse = [&](const std::string& what, const TImage& image) {
        loaded.Problem = what + " " + image.Reason +
                         ", so the defaults are used and it will not be overwritten.";
        loaded.CanOverwrite = canOverwrite_ = false;
        return loaded;
    };
    const TImage file = TImage::Read(path_);
    if (file.Refused) {
        return refuse("The settings file " + path_, file);
    }
    file_ = {true, file.Found()};
    loaded.Settings = DecodeSettings(file.Ini);
    const std::string store = NativeStorePath();
    const TImage native = TImage::Read(store);
    if (!loaded.Settings.Options.UseNativeStore) {
        // Not used, but seen: switching to it later must not replace another window's
        // settings unnoticed.
        native_ = {!native.Refused, native.Found()};
        return loaded;
    }
    // The file only points at the native store, which may be empty yet: the choice holds.
    loaded.Settings = {};
    loaded.Settings.Options.UseNativeStore = true;
    if (native.Refused) {
        return refuse("The native settings store " + store, native);
    }
    native_ = {true, native.Found()};
    loaded.Settings = DecodeSettings(native.Ini);
    loaded.Settings.Options.UseNativeStore = true;
    return loaded;
}

// Writes the image back unless nothing in it changed. `merged`: a single key changed in
// what stands there now (the Auto-save choice), which replaces nobody's settings.
TSaveOutcome TSettingsStores::Write(TSeen& seen, const std::string& path, const TImage& image,
                                    bool merged) {
    const std::string text = image.Ini.Text();
    const bool changedSince = seen.Known && seen.Bytes != image.Found();
    if (image.Existed && text == image.Bytes) {
        if (!merged || !changedSince) {
            seen = {true, text};
        }
        return {true, {}};
    }
    // Every later start would refuse a larger file, and the settings with it.
    if (text.size() > MaxSettingsFileSize) {
        return {false, "The settings were not saved: they would make " + path + " larger than " +
                           std::to_string(MaxSettingsFileSize / 1024) +
                           " KiB, more than a settings file may hold."};
    }
    try {
        // The window saves on its own thread: a settings path that is a FIFO with no reader
        // fails at once, and one whose reader stopped reading fails after a while.
        sys::TOutputFile(path, std::chrono::seconds(5)).Commit(text);
    } catch (const sys::Exception& error) {
        return {false, std::string("The settings were not saved. ") + error.what()};
    }
    // Another window saving at the same moment may have put its file in place of this one.
    const TImage after = TImage::Read(path);
    if (!after.Existed || after.Bytes != text) {
        seen = {true, after.Found()};
        return {false, "The settings were not kept: another program saved " + path +
                           " at the same moment, and its settings are the ones there now."};
    }
    if (merged && changedSince) {
        return {true, {}}; // the other program's changes are still unseen by this window
    }
    seen = {true, text};
    if (changedSince && !merged) {
        return {true, "Configuration saved, in place of the settings another program saved to " +
                          path + " since this window read it."};
    }
    return {true, {}};
}

TSaveOutcome TSettingsStores::Save(const TRunnerSettings& settings) {
    TImage file = TImage::Read(path_);
    if (file.Refused) {
        return {false, NotSavedBecause(path_, file.Reason)};
    }
    TSaveOutcome outcome;
    if (!settings.Options.UseNativeStore) {
        EncodeSettings(settings, file.Ini);
        outcome = Write(file_, path_, file, false);
    } else {
        const std::string store = NativeStorePath();
        TImage native = TImage::Read(store);
        if (native.Refused) {
            return {false, NotSavedBecause(store, native.Reason)};
        }
        EncodeSettings(settings, native.Ini);
        outcome = Write(native_, store, native, false);
        if (!outcome.Saved) {
            return outcome;
        }
        // The file keeps only the pointer to the store, and whatever else is not ours.
        RemoveRunnerKeys(file.Ini);
        file.Ini.Write(ConfigSection, NativeStoreKey, "1");
        const TSaveOutcome pointer = Write(file_, path_, file, false);
        if (!pointer.Saved || outcome.Message.empty()) {
            outcome = pointer;
        }
    }
    if (outcome.Saved) {
        canOverwrite_ = true;
    }
    return outcome;
}

TSaveOutcome TSettingsStores::SaveAutoSave(bool autoSave) {
    TImage file = TImage::Read(path_);
    if (file.Refused) {
        return {false, NotSavedBecause(path_, file.Reason)};
    }
    const char* value = autoSave ? "1" : "0";
    if (!PointsAtNativeStore(file.Ini)) {
        file.Ini.Write(ConfigSection, "AutoSave", value);
        return Write(file_, path_, file, true);
    }
    const std::string store = NativeStorePath();
    TImage native = TImage::Read(store);
    if (native.Refused) {
        return {false, NotSavedBecause(store, native.Reason)};
    }
    native.Ini.Write(ConfigSection, "AutoSave", value);
    return Write(native_, store, native, true);
}

TLoadedSettings LoadSettings(const std::string& filePath) {
    return TSettingsStores(filePath).Load();
}

std::string SaveSettings(const std::string& filePath, const TRunnerSettings& settings) {
    const TSaveOutcome outcome = TSettingsStores(filePath).Save(settings);
    return outcome.Saved ? std::string() : outcome.Message;
}

std::string SaveAutoSave(const std::string& filePath, bool autoSave) {
    const TSaveOutcome outcome = TSettingsStores(filePath).SaveAutoSave(autoSave);
    return outcome.Saved ? std::string() : outcome.Message;
}

} // namespace GUITestRunner
