#include "platform/runner/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace GUITestRunner {

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string TIniFile::Escape(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool atEnd = i == 0 || i + 1 == text.size();
        const bool special =
            c < 0x20 || c == 0x7F || c == '=' ||
            (atEnd && (c == ' ' || (i == 0 && (c == ';' || c == '#' || c == '['))));
        if (c == '\\') {
            out += "\\\\";
        } else if (special) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string TIniFile::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (text[i + 1] == 'x' && i + 3 < text.size()) {
                const int high = HexDigit(text[i + 2]);
                const int low = HexDigit(text[i + 3]);
                if (high >= 0 && low >= 0) {
                    out += static_cast<char>(high * 16 + low);
                    i += 3;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

TIniFile TIniFile::Parse(std::string_view text) {
    TIniFile ini;
    TSection* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            current = close == std::string_view::npos
                          ? nullptr // a broken header: its keys belong to no section
                          : &ini.SectionFor(line.substr(1, close - 1));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos || equals == 0) {
            continue;
        }
        const std::string key = Unescape(Trim(line.substr(0, equals)));
        const std::string value = Unescape(Trim(line.substr(equals + 1)));
        // Repeated keys are kept; Read takes the last, as a reader going down the file would.
        current->Entries.push_back({key, value});
    }
    return ini;
}

std::string TIniFile::Text() const {
    std::string out;
    for (const TSection& section : sections_) {
        if (!out.empty()) {
            out += '\n';
        }
        out += '[';
        out += section.Name;
        out += "]\n";
        for (const TEntry& entry : section.Entries) {
            out += Escape(entry.Key);
            out += '=';
            out += Escape(entry.Value);
            out += '\n';
        }
    }
    return out;
}

std::optional<TIniFile> TIniFile::Load(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string TIniFile::Save(const std::string& path) const {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString().toStdString();
    }
    const std::string text = Text();
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) {
        return file.errorString().toStdString();
    }
    return {};
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const TSection& s) { return s.Name == section; });
    return found == sections_.end() ? nullptr : &*found;
}

std::optional<std::string> TIniFile::Read(std::string_view section, std::string_view key) const {
    if (const TSection* found = FindSection(section)) {
        for (auto entry = found->Entries.rbegin(); entry != found->Entries.rend(); ++entry) {
            if (entry->Key == key) {
                return entry->Value;
            }
        }
    }
    return std::nullopt;
}

TIniFile::TSection& TIniFile::SectionFor(std::string_view section) {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const TSection& s) { return s.Name == section; });
    if (found != sections_.end()) {
        return *found;
    }
    sections_.push_back({std::string(section), {}});
    return sections_.back();
}

void TIniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    auto& entries = SectionFor(section).Entries;
    for (TEntry& entry : entries) {
        if (entry.Key == key) {
            entry.Value = value;
            return;
        }
    }
    entries.push_back({std::string(key), std::string(value)});
}

void TIniFile::SetSection(std::string_view section, std::vector<TEntry> entries) {
    SectionFor(section).Entries = std::move(entries);
}

} // namespace GUITestRunner
