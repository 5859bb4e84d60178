// The runner's settings to and from their INI form: every value range-checked on the way
// in, and the runner's keys written whole on the way out, every other line left as it was.

#include "platform/runner/settings/SettingsFormat.h"

#include "platform/system/DensityRange.h"
#include "platform/system/NumberText.h"
#include "platform/system/SysUtils.h"

#include <algorithm>
#include <limits>

namespace GUITestRunner {

namespace {

// No screen is a million pixels across; larger sizes are damage, not settings.
constexpr int MaxExtent = 1'000'000;
// A list longer than its limit is refused whole, not cut short: 17 splitter sizes decode as none.
constexpr std::size_t MaxSplitterPanes = 16;
constexpr std::size_t MaxColumns = 64;
// PATH_MAX, the terminating NUL included.
constexpr std::size_t MaxPathBytes = 4096;

// The runner's keys in its main section, besides the options.
constexpr std::string_view GeometryKeys[] = {"Left",
                                             "Top",
                                             "Width",
                                             "Height",
                                             "Maximized",
                                             "TreeSplitter",
                                             "ResultSplitter",
                                             "PixelsPerInch",
                                             "FailureColumns",
                                             "TreeColumns",
                                             "PicturesSplitter",
                                             "Densities",
                                             "SaveFolder"};

std::optional<int> ParseInt(std::string_view text) {
    return sys::NumberFrom<int>(text);
}

// Both bounds are inclusive. Text that is not a number and a number out of range give the same
// empty result, so callers need only one test.
std::optional<int> ParseInRange(std::string_view text, int low, int high) {
    const auto value = ParseInt(text);
    return value && *value >= low && *value <= high ? value : std::nullopt;
}

// Only these spellings count. Anything else, such as "yes" or "tRUE", gives no value rather than
// false, so a caller can tell damage from a cleared option and keep its default.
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
        // For the last size comma is npos, and substr then takes the rest of the text.
        const auto value = ParseInRange(text.substr(0, comma), 0, MaxExtent);
        // Tested before the size is added, so exactly maxCount sizes pass and the next one empties
        // the result.
        if (!value || sizes.size() == maxCount) {
            return {};
        }
        sizes.push_back(*value);
        // For "300,200" the first round removes four characters and leaves "200"; the second finds
        // no comma and removes the rest. Without the npos case, npos + 1 would wrap to 0, nothing
        // would be removed, and the last size would repeat until the limit refused the list.
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return sizes;
}

// The inverse of ParseSizes: {300, 200} gives "300,200", and an empty list gives empty text. Each
// number adds at least one character, so a non-empty result means a comma is due.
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

// Keeps '/' free to mean only the step from parent to child. '%' must be escaped as well, or two
// names could share a path: "a/b" becomes "a%2Fb", while a name that already reads "a%2Fb" becomes
// "a%252Fb".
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

// All or nothing for the four numbers: one missing or bad value drops the whole placement, since a
// position without its size is of no use.
std::optional<TPlacement> DecodePlacement(const TIniFile& ini) {
    const auto read = [&](std::string_view key, int low, int high) -> std::optional<int> {
        const auto text = ini.Read(ConfigSection, key);
        return text ? ParseInRange(*text, low, high) : std::nullopt;
    };
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    // Any int passes here, negative ones included, as a screen may lie left of or above the
    // origin. Bringing the window onto a screen is left to ReachablePlacement.
    const auto left = read("Left", lowest, highest);
    const auto top = read("Top", lowest, highest);
    const auto width = read("Width", 1, MaxExtent);
    const auto height = read("Height", 1, MaxExtent);
    if (!left || !top || !width || !height) {
        return std::nullopt;
    }
    // A missing or unreadable flag counts as not maximized and does not cost the rest of the
    // placement.
    const auto maximized = ini.Read(ConfigSection, "Maximized");
    return TPlacement{*left, *top, *width, *height,
                      maximized && ParseBool(*maximized).value_or(false)};
}

void DecodeSelection(const TIniFile& ini, TRunnerSettings& settings) {
    if (const TIniFile::TSection* section = ini.FindSection(SelectionSection)) {
        settings.Selection.reserve(section->Entries.size());
        for (const TIniFile::TEntry& entry : section->Entries) {
            if (const auto checked = ParseBool(entry.Value)) {
                // Entries come in file order, so a path listed twice ends with its last readable
                // value.
                settings.Selection[entry.Key] = *checked;
            }
        }
    }
}

std::vector<TIniFile::TEntry> SelectionEntries(const TRunnerSettings& settings) {
    std::vector<TIniFile::TEntry> entries;
    entries.reserve(settings.Selection.size());
    for (const auto& [path, checked] : settings.Selection) {
        // Block and Line keep their zeros: they tell where an entry stands in a file, and these
        // have no line yet.
        entries.push_back({path, checked ? "1" : "0"});
    }
    // A stable file: the same selection always gives the same text.
    std::sort(entries.begin(), entries.end(),
              [](const TIniFile::TEntry& a, const TIniFile::TEntry& b) { return a.Key < b.Key; });
    return entries;
}

} // namespace

// The limit counts the terminating NUL, so a path of 4095 bytes passes and one of 4096 does not.
// The test for empty must come first, as front() needs a character.
bool IsSaveFolder(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.size() < MaxPathBytes &&
           path.find('\0') == std::string_view::npos;
}

// parentPath must be a path already escaped: only name is escaped here, and escaping the parent
// again would turn its "%2F" into "%252F". An empty parent adds no separator, so a root's path is
// just its name.
std::string AppendTestPath(std::string_view parentPath, std::string_view name) {
    std::string path(parentPath);
    if (!path.empty()) {
        path += '/';
    }
    AppendEscapedName(path, name);
    return path;
}

// Built through AppendTestPath, so a path made in one go equals one made step by step down the
// tree: {"Suite", "a/b"} gives "Suite/a%2Fb" either way.
std::string TestPath(const std::vector<std::string_view>& names) {
    std::string path;
    for (std::string_view name : names) {
        path = AppendTestPath(path, name);
    }
    return path;
}

// Starts from the defaults and replaces only what the image supplies. A malformed size list
// decodes as empty, which is also the default of those members.
TRunnerSettings DecodeSettings(const TIniFile& ini) {
    TRunnerSettings settings;
    settings.Placement = DecodePlacement(ini);
    if (const auto text = ini.Read(ConfigSection, "TreeSplitter")) {
        settings.TreeSplitter = ParseSizes(*text, MaxSplitterPanes);
    }
    if (const auto text = ini.Read(ConfigSection, "ResultSplitter")) {
        settings.ResultSplitter = ParseSizes(*text, MaxSplitterPanes);
    }
    if (const auto text = ini.Read(ConfigSection, "PicturesSplitter")) {
        settings.PicturesSplitter = ParseSizes(*text, MaxSplitterPanes);
    }
    if (const auto text = ini.Read(ConfigSection, "FailureColumns")) {
        settings.FailureColumns = ParseSizes(*text, MaxColumns);
    }
    if (const auto text = ini.Read(ConfigSection, "TreeColumns")) {
        settings.TreeColumns = ParseSizes(*text, MaxColumns);
    }
    if (const auto text = ini.Read(ConfigSection, "PixelsPerInch")) {
        // An unusable density becomes 0, for which RescaledTo leaves the geometry unscaled.
        settings.PixelsPerInch =
            ParseInRange(*text, sys::MinPixelsPerInch, sys::MaxPixelsPerInch).value_or(0);
    }
    for (const TOptionField& field : OptionFields) {
        if (const auto text = ini.Read(ConfigSection, field.Key)) {
            if (const auto value = ParseBool(*text)) {
                // The table's member pointer picks the option, so a new row in OptionFields is
                // enough for it to be read, written and removed.
                settings.Options.*field.Member = *value;
            }
        }
    }
    if (auto text = ini.Read(ConfigSection, "EditorCommand"); text && !text->empty()) {
        settings.EditorCommand = std::string(*text);
    }
    if (const auto text = ini.Read(ConfigSection, "Densities")) {
        try {
            // The assignment happens only once the whole list has parsed, so a throw leaves the
            // default densities untouched.
            settings.Densities = sys::ParseDensityList(*text, "");
        } catch (const sys::Exception&) {
            // The console program's own check: a list it would refuse keeps the default.
        }
    }
    if (const auto text = ini.Read(ConfigSection, "SaveFolder"); text && IsSaveFolder(*text)) {
        settings.SaveFolder = std::string(*text);
    }
    DecodeSelection(ini, settings);
    return settings;
}

void EncodeSettings(const TRunnerSettings& settings, TIniFile& ini) {
    // Whole: a key these settings have nothing for goes, so no other window's value stays.
    const auto write = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value) {
            ini.Write(ConfigSection, key, *value);
        } else {
            ini.Remove(ConfigSection, key);
        }
    };
    // No value makes write remove the key. The value argument is evaluated even then, so the calls
    // below test p before reading from it and pass a 0 that is never written.
    const auto number = [](bool present, int value) {
        return present ? std::optional<std::string>(std::to_string(value)) : std::nullopt;
    };
    const std::optional<TPlacement>& p = settings.Placement;
    write("Left", number(p.has_value(), p ? p->Left : 0));
    write("Top", number(p.has_value(), p ? p->Top : 0));
    write("Width", number(p.has_value(), p ? p->Width : 0));
    write("Height", number(p.has_value(), p ? p->Height : 0));
    write("Maximized", p ? std::optional<std::string>(p->Maximized ? "1" : "0") : std::nullopt);
    write("PixelsPerInch", number(settings.PixelsPerInch > 0, settings.PixelsPerInch));
    const std::pair<std::string_view, const std::vector<int>*> lists[] = {
        {"TreeSplitter", &settings.TreeSplitter},
        {"ResultSplitter", &settings.ResultSplitter},
        {"PicturesSplitter", &settings.PicturesSplitter},
        {"FailureColumns", &settings.FailureColumns},
        {"TreeColumns", &settings.TreeColumns},
        {"Densities", &settings.Densities}};
    for (const auto& [key, sizes] : lists) {
        // An empty list removes its key and reads back as the member's default: empty for the
        // sizes, the standard four for Densities.
        write(key, sizes->empty() ? std::nullopt : std::optional<std::string>(JoinSizes(*sizes)));
    }
    for (const TOptionField& field : OptionFields) {
        write(field.Key, settings.Options.*field.Member ? "1" : "0");
    }
    // Only a command the user chose is saved: the default follows the environment.
    write("EditorCommand", settings.EditorCommand);
    // The same test as on reading, so nothing is written that DecodeSettings would ignore.
    write("SaveFolder", settings.SaveFolder && IsSaveFolder(*settings.SaveFolder)
                            ? settings.SaveFolder
                            : std::nullopt);
    // Replaced as a whole, so a node no longer in Selection loses its old entry.
    ini.SetSection(SelectionSection, SelectionEntries(settings));
}

TIniFile EncodeSettings(const TRunnerSettings& settings) {
    TIniFile ini;
    EncodeSettings(settings, ini);
    return ini;
}

// Must cover every key EncodeSettings writes: one added there outside OptionFields belongs in
// GeometryKeys too, or it would stay behind here.
void RemoveRunnerKeys(TIniFile& ini) {
    for (const std::string_view key : GeometryKeys) {
        ini.Remove(ConfigSection, key);
    }
    for (const TOptionField& field : OptionFields) {
        // NativeStoreKey is a string_view, so this compares the text and not the pointers. The key
        // stays because PointsAtNativeStore reads it.
        if (field.Key != NativeStoreKey) {
            ini.Remove(ConfigSection, field.Key);
        }
    }
    ini.Remove(ConfigSection, "EditorCommand");
    ini.SetSection(SelectionSection, {});
}

// A missing or unreadable value counts as no, which leaves the settings in the file.
bool PointsAtNativeStore(const TIniFile& ini) {
    const auto text = ini.Read(ConfigSection, NativeStoreKey);
    return text && ParseBool(*text).value_or(false);
}

} // namespace GUITestRunner
