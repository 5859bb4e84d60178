#pragma once

// A small INI reader and writer. Section names are written exactly as given (a blank in
// "GUITestRunner Config" stays a blank), keys and values keep their order, and reading is
// forgiving: a line that is neither a section, a key nor a comment is skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GUITestRunner {

class TIniFile {
public:
    struct TEntry {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };

    // Parses INI text. Never fails: what cannot be understood is left out. Keys and values
    // are trimmed of blanks, then unescaped (see Escape).
    static TIniFile Parse(std::string_view text);
    // The text of the file: one "[section]" per section, "key=value" per entry.
    std::string Text() const;

    // Reads a file; std::nullopt when it is missing or cannot be read.
    static std::optional<TIniFile> Load(const std::string& path);
    // Writes the file through a temporary one renamed into place, so a failed write leaves
    // the old file whole. Returns an empty string on success, else why it failed.
    std::string Save(const std::string& path) const;

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    // Sets a value, adding the section or key at the end when new.
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // Replaces a whole section's entries at once (for long lists, where Write would be slow).
    void SetSection(std::string_view section, std::vector<TEntry> entries);
    const TSection* FindSection(std::string_view section) const;
    const std::vector<TSection>& Sections() const { return sections_; }

    // Keys and values may hold any bytes: a backslash, '=', control characters and a blank
    // or comment/section character at an end are written as "\\" or "\xHH".
    static std::string Escape(std::string_view text);
    static std::string Unescape(std::string_view text);

private:
    TSection& SectionFor(std::string_view section);

    std::vector<TSection> sections_;
};

} // namespace GUITestRunner
