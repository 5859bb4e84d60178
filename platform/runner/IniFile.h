#pragma once

// An INI file that keeps every line it does not change byte for byte: comments, foreign
// sections, unknown keys, a byte-order mark and lines it cannot understand all survive a
// save. Sections are found through a hash index, so reading is linear in the file's size.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace GUITestRunner {

class TIniFile {
public:
    struct TEntry {
        std::string Key;
        std::string Value;
        std::size_t Block = 0; // where its line is: a block of the file, a line in it
        std::size_t Line = 0;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;     // in file order
        std::vector<std::size_t> Blocks; // each header of this name starts one
    };

    // Parses INI text. Never fails: a line that is neither a section header, a key nor a
    // comment is kept but means nothing. A header missing its ']' names the rest of its
    // line. Keys and values are trimmed of blanks, then unescaped (see Escape).
    static TIniFile Parse(std::string_view text);
    // The whole text: the lines as read, with the changes made since.
    std::string Text() const;

    // Writes the file through a temporary one renamed into place, so a failed write leaves
    // the old file whole. Returns an empty string on success, else why it failed.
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

    // Keys and values may hold any bytes: a backslash, '=', control characters and a blank
    // or comment/section character at an end are written as "\\" or "\xHH".
    static std::string Escape(std::string_view text);
    static std::string Unescape(std::string_view text);

private:
    static constexpr std::size_t NoSection = static_cast<std::size_t>(-1);
    // The text as read, and every line written since. Lines are views into it; copies of a
    // file share it (lines are only ever added, never changed in place).
    struct TStorage {
        std::string Source;
        std::deque<std::string> Written;
    };
    struct TBlock {
        std::vector<std::string_view> Lines; // without their '\n'; a '\r' before it stays
        std::size_t Section = NoSection;     // the preamble before any header has none
    };
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };

    TSection* Find(std::string_view section);
    TSection& SectionFor(std::string_view section);
    std::size_t AddBlock(std::size_t section, std::string_view header);
    void AppendEntry(TSection& section, std::string key, std::string value);
    void DropEmptyBlocks(TSection& section);
    std::string_view NewLine(std::string text);

    std::shared_ptr<TStorage> storage_ = std::make_shared<TStorage>();
    std::vector<TBlock> blocks_{TBlock{}};
    std::vector<TSection> sections_;
    std::unordered_map<std::string, std::size_t, TNameHash, std::equal_to<>> index_;
    bool finalNewline_ = true; // whether the text ends with '\n'
    bool crlf_ = false;        // whether new lines end in "\r\n", as the file's first does
};

} // namespace GUITestRunner
