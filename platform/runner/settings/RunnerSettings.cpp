// The runner's settings to and from "dunit.ini" and the native store: decoding with range
// checks, saving only the runner's own keys, and never destroying a file it could not read.

#include "platform/runner/settings/RunnerSettings.h"

#include "platform/runner/settings/SmallFileReader.h"
#include "platform/system/ModulePath.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>

namespace GUITestRunner {

namespace {

// No screen is a million pixels across; larger sizes are damage, not settings.
constexpr int MaxExtent = 1'000'000;
// A density outside these bounds is read as 0, which EncodeSettings does not write.
constexpr int MinPixelsPerInch = 24;
constexpr int MaxPixelsPerInch = 2400;
// A list longer than its limit is dropped whole, not cut short.
constexpr std::size_t MaxSplitterPanes = 16;
constexpr std::size_t MaxColumns = 64;

// The runner's keys in its main section, besides the options.
constexpr std::string_view GeometryKeys[] = {"Left",           "Top",           "Width",
                                             "Height",         "Maximized",     "TreeSplitter",
                                             "ResultSplitter", "PixelsPerInch", "FailureColumns"};

// Empty means no override. A static inside the function is built on first use, so callers need not
// care about the order in which globals start.
std::string& OverriddenPath() {
    static std::string path;
    return path;
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The one place the native store is opened.
std::unique_ptr<QSettings> OpenNativeStore() {
    // Handed out by pointer because a QSettings can be neither copied nor moved.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       ToQString(NativeOrganization), ToQString(NativeApplication));
}

// The whole text must be the number: "12px", " 12", "+5", an empty text and a value too large for
// an int all give nullopt.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseInRange(std::string_view text, int low, int high) {
    const auto value = ParseInt(text);
    return value && *value >= low && *value <= high ? value : std::nullopt;
}

// Any other spelling, such as "yes", gives nullopt, so each caller picks its own fallback.
std::optional<bool> ParseBool(std::string_view text) {
    if (text == "1" || text == "true" || text == "True" || text == "TRUE") {
        return true;
    }
    if (text == "0" || text == "false" || text == "False" || text == "FALSE") {
        return false;
    }
    return std::nullopt;
}

// "300,200" -> {300, 200}; empty when any size is malformed or out of range, or when
// there are more than maxCount.
std::vector<int> ParseSizes(std::string_view text, std::size_t maxCount) {
    std::vector<int> sizes;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const auto value = ParseInRange(text.substr(0, comma), 0, MaxExtent);
        // Tested before adding, so exactly maxCount sizes pass and one more empties the result.
        // The piece between two commas in "300,,200" is no number and also voids the list, while
        // "300," reads as {300}.
        if (!value || sizes.size() == maxCount) {
            return {};
        }
        sizes.push_back(*value);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return sizes;
}

// The reverse of ParseSizes: {300, 200} gives "300,200", and no sizes give an empty text.
std::string JoinSizes(const std::vector<int>& sizes) {
    std::string out;
    for (int size : sizes) {
        if (!out.empty()) {
            out += ',';
        }
        out += std::to_string(size);
    }
    return out;
}

// '%' has to be escaped too, or two names could give one path: "a/b" becomes "a%2Fb", while a name
// that already reads "a%2Fb" becomes "a%252Fb".
void AppendEscapedName(std::string& out, std::string_view name) {
    for (char c : name) {
        if (c == '/') {
            out += "%2F";
        } else if (c == '%') {
            out += "%25";
        } else if (c == '\\') {
            out += "%5C"; // the native store takes it for a separator
        } else {
            out += c;
        }
    }
}

// All or nothing: a position without a size, or the reverse, is of no use, so one missing or bad
// number drops the placement.
std::optional<TPlacement> DecodePlacement(const TIniFile& ini) {
    const auto read = [&](std::string_view key, int low, int high) -> std::optional<int> {
        const auto text = ini.Read(ConfigSection, key);
        return text ? ParseInRange(*text, low, high) : std::nullopt;
    };
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    // Any int will do for a position: a screen left of or above the main one has negative
    // coordinates.
    const auto left = read("Left", lowest, highest);
    const auto top = read("Top", lowest, highest);
    const auto width = read("Width", 1, MaxExtent);
    const auto height = read("Height", 1, MaxExtent);
    if (!left || !top || !width || !height) {
        return std::nullopt;
    }
    // Not needed for a placement: when missing or malformed, the window is simply not maximized.
    const auto maximized = ini.Read(ConfigSection, "Maximized");
    return TPlacement{*left, *top, *width, *height,
                      maximized && ParseBool(*maximized).value_or(false)};
}

void DecodeSelection(const TIniFile& ini, TRunnerSettings& settings) {
    if (const TIniFile::TSection* section = ini.FindSection(SelectionSection)) {
        settings.Selection.reserve(section->Entries.size());
        for (const TIniFile::TEntry& entry : section->Entries) {
            // An entry with an unreadable value is skipped and the rest still count. Entries are
            // in file order, so of a repeated path the last readable one wins.
            if (const auto checked = ParseBool(entry.Value)) {
                settings.Selection[entry.Key] = *checked;
            }
        }
    }
}

std::vector<TIniFile::TEntry> SelectionEntries(const TRunnerSettings& settings) {
    std::vector<TIniFile::TEntry> entries;
    entries.reserve(settings.Selection.size());
    for (const auto& [path, checked] : settings.Selection) {
        // Block and Line stay 0; SetSection uses the key and value alone and gives each entry its
        // real line.
        entries.push_back({path, checked ? "1" : "0"});
    }
    // A stable file: the same selection always gives the same text.
    std::sort(entries.begin(), entries.end(),
              [](const TIniFile::TEntry& a, const TIniFile::TEntry& b) { return a.Key < b.Key; });
    return entries;
}

} // namespace

// The parent must be escaped already, as only the name is escaped here: "Suite" and "a/b" give
// "Suite/a%2Fb". Escaping the parent again would turn its '/' separators into "%2F".
std::string AppendTestPath(std::string_view parentPath, std::string_view name) {
    std::string path(parentPath);
    if (!path.empty()) {
        path += '/';
    }
    AppendEscapedName(path, name);
    return path;
}

std::string TestPath(const std::vector<std::string_view>& names) {
    std::string path;
    for (std::string_view name : names) {
        path = AppendTestPath(path, name);
    }
    return path;
}

// Starts from the defaults and reads each setting by itself, so one damaged value does not cost
// the others. It serves the file and the native store alike, since ReadStore brings the store into
// the same form.
TRunnerSettings DecodeSettings(const TIniFile& ini) {
    TRunnerSettings settings;
    settings.Placement = DecodePlacement(ini);
    if (const auto text = ini.Read(ConfigSection, "TreeSplitter")) {
        settings.TreeSplitter = ParseSizes(*text, MaxSplitterPanes);
    }
    if (const auto text = ini.Read(ConfigSection, "ResultSplitter")) {
        settings.ResultSplitter = ParseSizes(*text, MaxSplitterPanes);
    }
    if (const auto text = ini.Read(ConfigSection, "FailureColumns")) {
        settings.FailureColumns = ParseSizes(*text, MaxColumns);
    }
    if (const auto text = ini.Read(ConfigSection, "PixelsPerInch")) {
        settings.PixelsPerInch =
            ParseInRange(*text, MinPixelsPerInch, MaxPixelsPerInch).value_or(0);
    }
    // EncodeSettings and SaveSettings walk this same table, so an option added to it is read,
    // written and cleared without a change in this code.
    for (const TOptionField& field : OptionFields) {
        if (const auto text = ini.Read(ConfigSection, field.Key)) {
            if (const auto value = ParseBool(*text)) {
                settings.Options.*field.Member = *value;
            }
        }
    }
    // An empty command counts as none, so the next save removes the key.
    if (auto text = ini.Read(ConfigSection, "EditorCommand"); text && !text->empty()) {
        settings.EditorCommand = std::string(*text);
    }
    DecodeSelection(ini, settings);
    return settings;
}

// Goes through Write and SetSection, so lines that are not the runner's stay, and those whose
// value is unchanged keep their exact text.
void EncodeSettings(const TRunnerSettings& settings, TIniFile& ini) {
    const auto write = [&](std::string_view key, const std::string& value) {
        ini.Write(ConfigSection, key, value);
    };
    // Without a placement the old lines are left as they are; the same goes for an unknown density
    // and for empty lists below.
    if (settings.Placement) {
        const TPlacement& p = *settings.Placement;
        write("Left", std::to_string(p.Left));
        write("Top", std::to_string(p.Top));
        write("Width", std::to_string(p.Width));
        write("Height", std::to_string(p.Height));
        write("Maximized", p.Maximized ? "1" : "0");
    }
    if (settings.PixelsPerInch > 0) {
        write("PixelsPerInch", std::to_string(settings.PixelsPerInch));
    }
    const std::pair<std::string_view, const std::vector<int>*> lists[] = {
        {"TreeSplitter", &settings.TreeSplitter},
        {"ResultSplitter", &settings.ResultSplitter},
        {"FailureColumns", &settings.FailureColumns}};
    for (const auto& [key, sizes] : lists) {
        if (!sizes->empty()) {
            write(key, JoinSizes(*sizes));
        }
    }
    for (const TOptionField& field : OptionFields) {
        write(field.Key, settings.Options.*field.Member ? "1" : "0");
    }
    // Only a command the user chose is saved: the default follows the environment.
    if (settings.EditorCommand) {
        write("EditorCommand", *settings.EditorCommand);
    } else {
        ini.Remove(ConfigSection, "EditorCommand");
    }
    // Replaced as a whole, so tests no longer in the selection leave the file.
    ini.SetSection(SelectionSection, SelectionEntries(settings));
}

// Starts from an empty TIniFile, so the result holds the runner's own keys and nothing foreign;
// SaveSettings hands it to the native store.
TIniFile EncodeSettings(const TRunnerSettings& settings) {
    TIniFile ini;
    EncodeSettings(settings, ini);
    return ini;
}

std::string SettingsFilePath() {
    if (!OverriddenPath().empty()) {
        return OverriddenPath();
    }
    // Without an override, the file lies in the executable's own directory.
    const std::filesystem::path executable = sys::ModuleFileName();
    return (executable.parent_path() / SettingsFileName).string();
}

// An empty path lifts the override again.
void SetSettingsFilePath(std::string path) {
    OverriddenPath() = std::move(path);
}

// The selection's keys are test paths, whose '/' the store keeps as its own key hierarchy;
// the names in them are escaped once already, by TestPath.
namespace {

TIniFile ReadStore(QSettings& store) {
    TIniFile ini;
    for (const std::string_view section : {ConfigSection, SelectionSection}) {
        store.beginGroup(ToQString(section));
        std::vector<TIniFile::TEntry> entries;
        // Inside a group, allKeys gives names relative to it and includes nested ones, so a test
        // path split up by the store comes back in one piece, as "Suite/Test".
        for (const QString& key : store.allKeys()) {
            entries.push_back({key.toStdString(), store.value(key).toString().toStdString()});
        }
        store.endGroup();
        ini.SetSection(section, std::move(entries));
    }
    return ini;
}

} // namespace

// Does not look at the store's status; LoadSettings opens the store itself so that it can.
TIniFile ReadNativeStore() {
    return ReadStore(*OpenNativeStore());
}

std::string WriteNativeStore(const TIniFile& ini) {
    const auto store = OpenNativeStore();
    for (const std::string_view section : {ConfigSection, SelectionSection}) {
        const QString group = ToQString(section);
        // Clears the group first, since setValue alone would leave keys that the new settings no
        // longer have, such as tests gone from the selection.
        store->remove(group);
        if (const TIniFile::TSection* source = ini.FindSection(section)) {
            store->beginGroup(group);
            for (const TIniFile::TEntry& entry : source->Entries) {
                store->setValue(QString::fromStdString(entry.Key),
                                QString::fromStdString(entry.Value));
            }
            store->endGroup();
        }
    }
    // QSettings may hold changes back; sync writes them now, so the status below tells whether
    // that worked.
    store->sync();
    if (store->status() != QSettings::NoError) {
        return "Cannot write the settings to " + store->fileName().toStdString() + ".";
    }
    return {};
}

namespace {

// The settings file as it stands, for reading or for changing. Refused when something is
// there that is not a small regular file we can read: then it must not be overwritten.
struct TFileImage {
    // Refused and Existed exclude each other. With both false, Ini is empty and a save makes a new
    // file.
    bool Refused = false;
    bool Existed = false;
    std::string Reason;
    // What was read, kept so that SaveImage can tell whether anything changed.
    std::string Bytes;
    TIniFile Ini;
};

TFileImage ReadFileImage(const std::string& path) {
    TSmallFile file = ReadSmallFile(path, MaxSettingsFileSize);
    TFileImage image;
    image.Refused = file.State == TSmallFile::TState::Refused;
    image.Existed = file.State == TSmallFile::TState::Read;
    image.Reason = std::move(file.Reason);
    if (image.Existed) {
        // Parse makes its own copy of the text, so the bytes can be moved away afterwards without
        // harming the lines.
        image.Ini = TIniFile::Parse(file.Bytes);
        image.Bytes = std::move(file.Bytes);
    }
    return image;
}

// The reason continues the sentence after the path, so it comes without a full stop.
std::string NotSavedBecause(const std::string& path, const std::string& reason) {
    return "The settings were not saved: " + path + " " + reason + ".";
}

// Writes the image back unless nothing in it changed.
std::string SaveImage(const std::string& path, const TFileImage& image) {
    const std::string text = image.Ini.Text();
    // Compares the whole text, so a save that changes nothing does not touch the file. One that
    // did not exist is written in any case.
    if (image.Existed && text == image.Bytes) {
        return {};
    }
    if (const std::string why = image.Ini.Save(path); !why.empty()) {
        return "Cannot save the settings. " + why;
    }
    return {};
}

// A missing or unreadable value means the settings are in the file itself.
bool PointsAtNativeStore(const TIniFile& ini) {
    const auto text = ini.Read(ConfigSection, "UseRegistry");
    return text && ParseBool(*text).value_or(false);
}

} // namespace

// The file is read first in any case, because it says whether the settings are in the store.
// Problems are reported in the result, which then carries defaults.
TLoadedSettings LoadSettings(const std::string& iniPath) {
    TLoadedSettings loaded;
    const TFileImage image = ReadFileImage(iniPath);
    if (image.Refused) {
        loaded.Problem = "The settings file " + iniPath + " " + image.Reason +
                         ", so the defaults are used and it will not be overwritten.";
        loaded.CanOverwrite = false;
        return loaded;
    }
    loaded.Settings = DecodeSettings(image.Ini);
    if (!loaded.Settings.Options.UseRegistry) {
        return loaded;
    }
    // The file only points at the native store, which may be empty yet: the choice holds.
    const auto store = OpenNativeStore();
    loaded.Settings = DecodeSettings(ReadStore(*store));
    // Asked after the reading, on the same object, so that an error met while reading counts too.
    // What was decoded until then is thrown away.
    if (store->status() != QSettings::NoError) {
        loaded.Problem = "The native settings store " + store->fileName().toStdString() +
                         " cannot be read, so the defaults are used.";
        loaded.Settings = {};
    }
    // The file decides, whatever the store holds under this key and even after the reset above;
    // otherwise the next save would go to the file instead.
    loaded.Settings.Options.UseRegistry = true;
    return loaded;
}

// Reads the file anew instead of relying on what LoadSettings saw, so foreign lines edited since
// then are kept, and a file that has become unreadable is refused here too.
std::string SaveSettings(const std::string& iniPath, const TRunnerSettings& settings) {
    TFileImage image = ReadFileImage(iniPath);
    if (image.Refused) {
        return NotSavedBecause(iniPath, image.Reason);
    }
    if (!settings.Options.UseRegistry) {
        EncodeSettings(settings, image.Ini);
        return SaveImage(iniPath, image);
    }
    // The store comes first: if writing it fails, the file has not been touched and still holds
    // the settings it had.
    if (std::string why = WriteNativeStore(EncodeSettings(settings)); !why.empty()) {
        return why;
    }
    // The file keeps only the pointer to the store, and whatever else is not ours.
    for (const std::string_view key : GeometryKeys) {
        image.Ini.Remove(ConfigSection, key);
    }
    for (const TOptionField& field : OptionFields) {
        image.Ini.Remove(ConfigSection, field.Key);
    }
    image.Ini.Remove(ConfigSection, "EditorCommand");
    image.Ini.SetSection(SelectionSection, {});
    // After the loop over the options, so that no removal there can take the pointer away again.
    image.Ini.Write(ConfigSection, "UseRegistry", "1");
    return SaveImage(iniPath, image);
}

// Changes this one setting where the settings live now, without saving the others, so the caller
// needs no complete TRunnerSettings.
std::string SaveAutoSave(const std::string& iniPath, bool autoSave) {
    TFileImage image = ReadFileImage(iniPath);
    if (image.Refused) {
        return NotSavedBecause(iniPath, image.Reason);
    }
    const char* value = autoSave ? "1" : "0";
    if (!PointsAtNativeStore(image.Ini)) {
        image.Ini.Write(ConfigSection, "AutoSave", value);
        return SaveImage(iniPath, image);
    }
    const auto store = OpenNativeStore();
    // The same place WriteNativeStore reaches through beginGroup, with the same "1" or "0" as
    // text, so ReadStore finds it like any other option.
    store->setValue(ToQString(ConfigSection) + "/AutoSave", value);
    store->sync();
    if (store->status() != QSettings::NoError) {
        return "Cannot write the settings to " + store->fileName().toStdString() + ".";
    }
    return {};
}

} // namespace GUITestRunner
