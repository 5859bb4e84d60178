/*
 * Turns the runner's settings into INI entries and back, and chooses where they are kept.
 * DecodeSettings and EncodeSettings work on a TIniFile in memory, with one section for the window
 * and options and one for the check marks, keyed by test path. The native store is read into and
 * written from the same form, so both places share one encoding. LoadSettings looks at the file
 * first and follows its UseRegistry flag to the store; SaveSettings writes to the place that flag
 * selects. Values that cannot be parsed are dropped without a message.
 */
#include "platform/runner/RunnerSettings.h"

#include "platform/system/ModulePath.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <charconv>
#include <filesystem>

namespace GUITestRunner {

namespace {

// A static inside a function is made on first use, so the path can be set whatever the order of
// static initialization. Empty means no override.
std::string& OverriddenPath() {
    static std::string path;
    return path;
}

std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12x", " 12" and "+5" are refused, as is a value too
    // large for int. "-5" is accepted, which window positions need.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseBool(std::string_view text) {
    if (text == "1" || text == "true" || text == "True" || text == "TRUE") {
        return true;
    }
    if (text == "0" || text == "false" || text == "False" || text == "FALSE") {
        return false;
    }
    // Any other spelling is no answer rather than false, so the caller can keep its default.
    return std::nullopt;
}

// "300,200" -> {300, 200}; empty on anything malformed or negative.
std::vector<int> ParseSizes(std::string_view text) {
    std::vector<int> sizes;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const auto value = ParseInt(text.substr(0, comma));
        // One bad part discards the whole list, since the sizes only make sense together: "300,x"
        // gives an empty list, not {300}.
        if (!value || *value < 0) {
            return {};
        }
        sizes.push_back(*value);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return sizes;
}

// The reverse of ParseSizes: {300, 200} gives "300,200", and an empty list gives empty text.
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

// '/' separates the levels of a path, so one inside a name is encoded. '%' must be encoded as
// well, or the names "a/b" and "a%2Fb" would give the same path; they become "a%2Fb" and
// "a%252Fb".
void AppendEscapedName(std::string& out, std::string_view name) {
    for (char c : name) {
        if (c == '/') {
            out += "%2F";
        } else if (c == '%') {
            out += "%25";
        } else {
            out += c;
        }
    }
}

// The native store's keys are paths to Qt: keep '/' and '\' out of them.
QString NativeKey(const std::string& key) {
    // Encodes all but unreserved characters and the blank. The result is plain ASCII, so Latin-1
    // loses nothing. A path "S/a%2Fb" is stored as "S%2Fa%252Fb", and FromNativeKey undoes exactly
    // this one layer.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key), " "));
}

std::string FromNativeKey(const QString& key) {
    return QUrl::fromPercentEncoding(key.toLatin1()).toStdString();
}

} // namespace

// The parent must be a finished path: only the name is escaped here, as escaping the parent again
// would change its separators. An empty parent means the top level and adds no '/'.
std::string AppendTestPath(std::string_view parentPath, std::string_view name) {
    std::string path(parentPath);
    if (!path.empty()) {
        path += '/';
    }
    AppendEscapedName(path, name);
    return path;
}

// Names run from the root down: "Suite" and "a/b" give "Suite/a%2Fb".
std::string TestPath(const std::vector<std::string_view>& names) {
    std::string path;
    for (std::string_view name : names) {
        path = AppendTestPath(path, name);
    }
    return path;
}

TRunnerSettings DecodeSettings(const TIniFile& ini) {
    TRunnerSettings settings;
    const auto read = [&](std::string_view key) {
        return ini.Read(ConfigSection, key);
    };
    const auto readInt = [&](std::string_view key) -> std::optional<int> {
        const auto text = read(key);
        return text ? ParseInt(*text) : std::nullopt;
    };
    // Leaves the target untouched when the key is missing or unreadable, so the default already in
    // it stands.
    const auto readBool = [&](std::string_view key, bool& target) {
        if (const auto text = read(key)) {
            if (const auto value = ParseBool(*text)) {
                target = *value;
            }
        }
    };

    const auto left = readInt("Left");
    const auto top = readInt("Top");
    const auto width = readInt("Width");
    const auto height = readInt("Height");
    // The placement is taken whole or not at all, so a half-written one cannot mix with defaults.
    // Left and Top may be negative, as on a screen left of the main one; Width and Height must be
    // above 0.
    if (left && top && width && height && *width > 0 && *height > 0) {
        TPlacement placement{*left, *top, *width, *height, false};
        readBool("Maximized", placement.Maximized);
        settings.Placement = placement;
    }
    if (const auto text = read("TreeSplitter")) {
        settings.TreeSplitter = ParseSizes(*text);
    }
    if (const auto text = read("ResultSplitter")) {
        settings.ResultSplitter = ParseSizes(*text);
    }

    // EncodeSettings walks the same table, so an option listed there is both loaded and saved.
    for (const TOptionField& field : OptionFields) {
        readBool(field.Key, settings.Options.*field.Member);
    }

    if (const TIniFile::TSection* section = ini.FindSection(SelectionSection)) {
        settings.Selection.reserve(section->Entries.size());
        for (const TIniFile::TEntry& entry : section->Entries) {
            // Entries come in file order, so for a repeated path the last readable value wins.
            if (const auto checked = ParseBool(entry.Value)) {
                settings.Selection[entry.Key] = *checked;
            }
        }
    }
    return settings;
}

TIniFile EncodeSettings(const TRunnerSettings& settings) {
    TIniFile ini;
    const auto write = [&](std::string_view key, const std::string& value) {
        ini.Write(ConfigSection, key, value);
    };
    const auto writeBool = [&](std::string_view key, bool value) {
        write(key, value ? "1" : "0");
    };
    // Placement, splitters and selection are left out when they hold nothing, and a later load
    // then finds their defaults. The options are written in every case.
    if (settings.Placement) {
        const TPlacement& p = *settings.Placement;
        write("Left", std::to_string(p.Left));
        write("Top", std::to_string(p.Top));
        write("Width", std::to_string(p.Width));
        write("Height", std::to_string(p.Height));
        writeBool("Maximized", p.Maximized);
    }
    if (!settings.TreeSplitter.empty()) {
        write("TreeSplitter", JoinSizes(settings.TreeSplitter));
    }
    if (!settings.ResultSplitter.empty()) {
        write("ResultSplitter", JoinSizes(settings.ResultSplitter));
    }
    for (const TOptionField& field : OptionFields) {
        writeBool(field.Key, settings.Options.*field.Member);
    }

    if (!settings.Selection.empty()) {
        std::vector<TIniFile::TEntry> entries;
        entries.reserve(settings.Selection.size());
        for (const auto& [path, checked] : settings.Selection) {
            entries.push_back({path, checked ? "1" : "0"});
        }
        // A stable file: the same selection always gives the same text.
        std::sort(
            entries.begin(), entries.end(),
            [](const TIniFile::TEntry& a, const TIniFile::TEntry& b) { return a.Key < b.Key; });
        // Writes the list in one go; calling Write for each test would search all earlier entries
        // every time. Special characters in the paths are escaped there.
        ini.SetSection(SelectionSection, std::move(entries));
    }
    return ini;
}

std::string SettingsFilePath() {
    // An override wins; otherwise the file lies beside the executable, whatever the current
    // directory is.
    if (!OverriddenPath().empty()) {
        return OverriddenPath();
    }
    const std::filesystem::path executable = sys::ModuleFileName();
    return (executable.parent_path() / SettingsFileName).string();
}

// An empty path brings back the default location.
void SetSettingsFilePath(std::string path) {
    OverriddenPath() = std::move(path);
}

TIniFile ReadNativeStore() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    QString::fromUtf8(NativeOrganization.data(), NativeOrganization.size()),
                    QString::fromUtf8(NativeApplication.data(), NativeApplication.size()));
    TIniFile ini;
    for (const std::string_view section : {ConfigSection, SelectionSection}) {
        store.beginGroup(QString::fromUtf8(section.data(), section.size()));
        std::vector<TIniFile::TEntry> entries;
        // Lists only keys directly in the group. That is enough because NativeKey keeps '/' out of
        // them, so no test path opens a subgroup.
        for (const QString& key : store.childKeys()) {
            entries.push_back({FromNativeKey(key), store.value(key).toString().toStdString()});
        }
        store.endGroup();
        // An empty group adds no section, so an unused store decodes to the defaults.
        if (!entries.empty()) {
            ini.SetSection(section, std::move(entries));
        }
    }
    return ini;
}

std::string WriteNativeStore(const TIniFile& ini) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    QString::fromUtf8(NativeOrganization.data(), NativeOrganization.size()),
                    QString::fromUtf8(NativeApplication.data(), NativeApplication.size()));
    for (const std::string_view section : {ConfigSection, SelectionSection}) {
        const QString group = QString::fromUtf8(section.data(), section.size());
        // Clears the group first, or tests missing from the new selection would keep their old
        // marks. A section absent from the ini therefore ends up empty in the store too.
        store.remove(group);
        if (const TIniFile::TSection* source = ini.FindSection(section)) {
            store.beginGroup(group);
            for (const TIniFile::TEntry& entry : source->Entries) {
                store.setValue(NativeKey(entry.Key), QString::fromStdString(entry.Value));
            }
            store.endGroup();
        }
    }
    // QSettings holds changes back, so they are flushed here; the status checked next then covers
    // the actual write.
    store.sync();
    if (store.status() != QSettings::NoError) {
        return "Cannot write the settings to " + store.fileName().toStdString();
    }
    return {};
}

TRunnerSettings LoadSettings(const std::string& iniPath) {
    const std::optional<TIniFile> file = TIniFile::Load(iniPath);
    if (!file) {
        return {};
    }
    TRunnerSettings fromFile = DecodeSettings(*file);
    // Without the flag the file itself holds the settings and the store is not opened.
    if (!fromFile.Options.UseRegistry) {
        return fromFile;
    }
    // The file only points at the native store; the store may be empty yet.
    TRunnerSettings fromStore = DecodeSettings(ReadNativeStore());
    // An empty store decodes to default options, so the flag is set again by hand. It keeps the
    // next save going to the store that the file names.
    fromStore.Options.UseRegistry = true;
    return fromStore;
}

std::string SaveSettings(const std::string& iniPath, const TRunnerSettings& settings) {
    const TIniFile full = EncodeSettings(settings);
    if (!settings.Options.UseRegistry) {
        if (const std::string why = full.Save(iniPath); !why.empty()) {
            return "Cannot save the settings to " + iniPath + ": " + why;
        }
        return {};
    }
    // The store is written before the file points at it. If this fails, the file is left as it was
    // and the next load still follows its old content. The message is already complete and is
    // passed on as it is.
    if (std::string why = WriteNativeStore(full); !why.empty()) {
        return why;
    }
    // Holds only the flag, which is all LoadSettings needs to go on to the store.
    TIniFile pointer;
    pointer.Write(ConfigSection, "UseRegistry", "1");
    if (const std::string why = pointer.Save(iniPath); !why.empty()) {
        return "Cannot save the settings to " + iniPath + ": " + why;
    }
    return {};
}

} // namespace GUITestRunner
