#pragma once

// An INI file that keeps every line it does not change byte for byte: comments, foreign
// sections, unknown keys, a byte-order mark and lines it cannot understand all survive a
// save. Sections are found through a hash index, so reading is linear in the file's size.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GUITestRunner {

class TIniFile {
public:
    // Where a line is among the file's lines; texts of 4 GiB or more are refused.
    using TLineId = std::uint32_t;
    static constexpr TLineId NoLine = static_cast<TLineId>(-1);
    static constexpr std::uint32_t NoSection = static_cast<std::uint32_t>(-1);

    struct TEntry {
        std::string Key;
        std::string Value;
        TLineId Block = 0; // the header of the block its line is in, and the line itself
        TLineId Line = 0;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries; // in file order
        // Its first and last headers; each header of this name starts a block, and the
        // headers of one section are chained in file order.
        TLineId FirstHeader = NoLine;
        TLineId LastHeader = NoLine;
    };

    // Parses INI text. Never fails on its content: a line that is neither a section
    // header, a key nor a comment is kept but means nothing. A header missing its ']' names
    // the rest of its line. Keys and values are trimmed of blanks, then unescaped (see
    // sys::EscapeSettingsText). Throws std::length_error for a text of 4 GiB or more.
    static TIniFile Parse(std::string_view text);
    // The whole text: the lines as read, with the changes made since.
    std::string Text() const;

    // Writes the file whole through the one file writer (sys::TOutputFile), so a failed write
    // leaves the old file as it was. Returns an empty string on success, else the sentence
    // saying why, with the system's reason.
    std::string Save(const std::string& path) const;

    // The last value of the key, as a reader going down the file would see it.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    // Sets a value: rewrites the key's last line when the value differs, else adds a line
    // after the section's last key, or the section at the end of the file.
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key.
    void Remove(std::string_view section, std::string_view key);
    // Replaces a whole section's entries at once (for long lists, where Write would be
    // slow). Other lines in it stay; a section left with nothing but blank lines goes.
    void SetSection(std::string_view section, std::vector<TEntry> entries);
    const TSection* FindSection(std::string_view section) const;
    const std::vector<TSection>& Sections() const { return sections_; }

private:
    // The text as read, and every line written since. Lines are views into it; copies of a
    // file share it (lines are only ever added, never changed in place).
    struct TStorage {
        std::string Source;
        std::deque<std::string> Written;
    };
    // All lines live in one vector, linked in file order (line 0 anchors the ring), so a
    // line keeps its id while lines are added or removed around it.
    struct TLine {
        std::string_view Text; // without its '\n'; a '\r' before it stays
        TLineId Prev = 0;
        TLineId Next = 0;
        TLineId NextHeader = NoLine; // a header's next header of the same section
        bool Header = false;
    };
    // Open addressing over section numbers: no allocation per section, and the names are
    // the sections' own.
    struct TSlot {
        std::uint32_t Section = NoSection;
        std::uint32_t Hash = 0;
    };

    TSection* Find(std::string_view section);
    TSection& SectionFor(std::string_view section);
    std::uint32_t Lookup(std::string_view section, std::size_t hash) const;
    void Index(std::size_t section, std::size_t hash);
    void Reserve(std::size_t sections);
    TLineId InsertAfter(TLineId before, std::string_view text);
    void Unlink(TLineId line);
    TLineId AddHeader(TSection& section, std::string_view header);
    void AppendEntry(TSection& section, std::string key, std::string value);
    void DropEmptyBlocks(TSection& section);
    std::string_view NewLine(std::string text);

    std::shared_ptr<TStorage> storage_ = std::make_shared<TStorage>();
    std::vector<TLine> lines_{TLine{}};
    std::vector<TSection> sections_;
    std::vector<TSlot> index_;
    bool finalNewline_ = true; // whether the text ends with '\n'
    bool crlf_ = false;        // whether new lines end in "\r\n", as the file's first does
};

} // namespace GUITestRunner
