/*
 * Edits INI text as lists of line views, so that lines no call touches come out as they were read.
 * Parse cuts the source into blocks, one for what precedes the first header and one per header,
 * and records for each key the block and line it stands on. Read answers from these entries, while
 * Write, Remove and SetSection change entry and line together, because later edits find the line
 * by those numbers. Text joins the blocks again and Save puts the result on disk. Blocks and
 * sections are referred to by index, so they may be emptied but never erased.
 */
#include "platform/runner/IniFile.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace GUITestRunner {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// '\r' counts as blank because lines of a CRLF file keep theirs; otherwise it would end up in the
// values. The result is a view into the argument and lives no longer than it.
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

// Takes both letter cases, though Escape writes capitals. The -1 makes Unescape keep the sequence
// as plain text.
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

// Hides whatever Parse would misread: a newline would break the line, an '=' in a key would split
// it too early, and blanks at an end would be trimmed. The text " a=b" becomes "\x20a\x3Db".
std::string TIniFile::Escape(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since a negative char would pass the test below 0x20 and index digits out of
        // range. Bytes from 0x80 up, as in UTF-8 text, are copied unchanged.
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

// Works left to right and takes a doubled backslash first, so "\\x41" in the file gives the text
// "\x41" and not "A". A backslash that starts no known sequence stays as it is: "C:\temp" comes
// back unchanged.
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
            // Both digits must lie inside the text; a cut-off "\x4" at the end is kept literally.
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

TIniFile TIniFile::Parse(std::string_view source) {
    TIniFile ini;
    // Copied before any view is taken, because every line read is a view into this string. It sits
    // behind the shared pointer, so returning or copying the TIniFile does not move it.
    ini.storage_->Source = source;
    std::string_view text = ini.storage_->Source;
    // Empty text counts as ending in a newline, so the lines added to a new file all get theirs.
    ini.finalNewline_ = text.empty() || text.back() == '\n';
    // Every line that starts with '[' is a header: room for all of them at once, so nothing
    // is moved or rehashed while a long file is read.
    std::size_t brackets = text.starts_with('[') ? 1 : 0;
    for (std::size_t at = text.find("\n["); at != std::string_view::npos;
         at = text.find("\n[", at + 2)) {
        ++brackets;
    }
    ini.sections_.reserve(brackets);
    ini.blocks_.reserve(brackets + 1);
    ini.index_.reserve(brackets);
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view content = raw;
        if (first) {
            ini.crlf_ = !raw.empty() && raw.back() == '\r';
            // The mark belongs to the file, not to its first line's meaning.
            if (content.starts_with(ByteOrderMark)) {
                content.remove_prefix(ByteOrderMark.size());
            }
            first = false;
        }
        const std::string_view line = Trim(content);
        if (!line.empty() && line.front() == '[') {
            // For "[Config]" the bracket is at 7 and 6 characters are taken. Text after the ']'
            // does not count towards the name but stays in the raw line.
            const std::size_t close = line.find(']');
            const std::string_view name =
                Trim(line.substr(1, close == std::string_view::npos ? line.size() : close - 1));
            const std::size_t section = &ini.SectionFor(name) - ini.sections_.data();
            // A repeated header gives the same section a further block: its keys read as one list
            // while the lines keep their places.
            ini.sections_[section].Blocks.push_back(ini.AddBlock(section, raw));
            continue;
        }
        // Before the first header this is block 0, the preamble. The line is stored before it is
        // examined, which is how lines without meaning survive.
        TBlock& block = ini.blocks_.back();
        block.Lines.emplace_back(raw);
        // The first '=' splits, so "a=b=c" is key "a" with value "b=c". Both halves are trimmed
        // before they are unescaped; the other way round, escaped blanks at their ends would be
        // lost.
        const std::size_t equals = line.find('=');
        if (block.Section == NoSection || line.empty() || line.front() == ';' ||
            line.front() == '#' || equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // Repeated keys are kept; Read takes the last.
        ini.sections_[block.Section].Entries.push_back(
            {Unescape(Trim(line.substr(0, equals))), Unescape(Trim(line.substr(equals + 1))),
             ini.blocks_.size() - 1, block.Lines.size() - 1});
    }
    return ini;
}

std::string TIniFile::Text() const {
    std::string out;
    for (const TBlock& block : blocks_) {
        for (const std::string_view line : block.Lines) {
            out += line;
            out += '\n';
        }
    }
    // The loop ended every line with '\n', so the last one is taken back when the source had none.
    if (!finalNewline_ && !out.empty()) {
        out.pop_back();
    }
    return out;
}

std::string TIniFile::Save(const std::string& path) const {
    QSaveFile file(QString::fromStdString(path));
    // Opened without text mode, so the line endings held in the blocks are written as they are.
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString().toStdString();
    }
    const std::string text = Text();
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        // Read before cancelling, so that the message describes the failed write.
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) {
        return file.errorString().toStdString();
    }
    return {};
}

// Names match exactly, including case. The pointer goes into sections_ and may dangle once another
// section is added.
TIniFile::TSection* TIniFile::Find(std::string_view section) {
    const auto found = index_.find(section);
    return found == index_.end() ? nullptr : &sections_[found->second];
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
    return const_cast<TIniFile*>(this)->Find(section);
}

std::optional<std::string> TIniFile::Read(std::string_view section, std::string_view key) const {
    if (const TSection* found = FindSection(section)) {
        // Runs backwards so that the last of several equal keys wins: after "a=1" and "a=2" the
        // answer is "2". A key with nothing after its '=' gives an empty string, a missing one
        // nullopt.
        for (auto entry = found->Entries.rbegin(); entry != found->Entries.rend(); ++entry) {
            if (entry->Key == key) {
                return entry->Value;
            }
        }
    }
    return std::nullopt;
}

// The section of that name, made when new. Only Parse adds the header block of a section
// it has seen before; a section made by writing gets a header at the end of the file.
TIniFile::TSection& TIniFile::SectionFor(std::string_view section) {
    if (TSection* found = Find(section)) {
        return *found;
    }
    // The size before the push is the new section's index. It stays right because sections_ only
    // grows.
    index_.emplace(std::string(section), sections_.size());
    sections_.push_back({std::string(section), {}, {}});
    return sections_.back();
}

std::size_t TIniFile::AddBlock(std::size_t section, std::string_view header) {
    TBlock& block = blocks_.emplace_back();
    block.Section = section;
    block.Lines.reserve(2); // a header and a key without growing
    block.Lines.push_back(header);
    return blocks_.size() - 1;
}

std::string_view TIniFile::NewLine(std::string text) {
    if (crlf_) {
        text += '\r';
    }
    // A deque does not move its elements when it grows at the end, so views of earlier lines stay
    // valid. The text of a replaced line remains here unused.
    return storage_->Written.emplace_back(std::move(text));
}

void TIniFile::AppendEntry(TSection& section, std::string key, std::string value) {
    if (section.Blocks.empty()) {
        // A new header at the end, a blank line apart from what comes before.
        const auto last = std::find_if(blocks_.rbegin(), blocks_.rend(),
                                       [](const TBlock& b) { return !b.Lines.empty(); });
        // No blank line is added when there is no text yet or when it already ends in one.
        if (last != blocks_.rend() && !Trim(last->Lines.back()).empty()) {
            blocks_.back().Lines.push_back(NewLine({}));
        }
        section.Blocks.push_back(
            AddBlock(&section - sections_.data(), NewLine("[" + section.Name + "]")));
    }
    const std::size_t block = section.Blocks.back();
    // Entries are in file order, so the section's last one is the last in its last block.
    const bool hasKeys = !section.Entries.empty() && section.Entries.back().Block == block;
    const std::size_t line = hasKeys ? section.Entries.back().Line + 1 : 1;
    auto& lines = blocks_[block].Lines;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line),
                 NewLine(Escape(key) + "=" + Escape(value)));
    section.Entries.push_back({std::move(key), std::move(value), block, line});
    finalNewline_ = true;
}

void TIniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    TSection& target = SectionFor(section);
    for (auto entry = target.Entries.rbegin(); entry != target.Entries.rend(); ++entry) {
        if (entry->Key == key) {
            // An equal value leaves the line alone, with its own spacing around the '='. A
            // rewritten line loses that spacing.
            if (entry->Value != value) {
                entry->Value = value;
                blocks_[entry->Block].Lines[entry->Line] =
                    NewLine(Escape(key) + "=" + Escape(value));
                finalNewline_ = true;
            }
            return;
        }
    }
    AppendEntry(target, std::string(key), std::string(value));
}

void TIniFile::Remove(std::string_view section, std::string_view key) {
    TSection* target = Find(section);
    if (!target) {
        return;
    }
    auto& entries = target->Entries;
    // Counts down, so an erase shifts only entries that were already looked at.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].Key != key) {
            continue;
        }
        // A copy, because the entry is erased before its position is used.
        const TEntry gone = entries[i];
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        auto& lines = blocks_[gone.Block].Lines;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(gone.Line));
        for (TEntry& entry : entries) {
            if (entry.Block == gone.Block && entry.Line > gone.Line) {
                --entry.Line;
            }
        }
    }
}

// Only Key and Value of the given entries count; their positions are assigned on insertion. Keys
// are not checked for repeats, which saves the search Write makes for each key.
void TIniFile::SetSection(std::string_view section, std::vector<TEntry> entries) {
    TSection* target = Find(section);
    // Clearing a section that does not exist must not create it.
    if (!target && entries.empty()) {
        return;
    }
    if (!target) {
        target = &SectionFor(section);
    }
    // Drop the old entries' lines in one pass per block, keeping every other line.
    for (const std::size_t block : target->Blocks) {
        std::vector<bool> isEntry(blocks_[block].Lines.size(), false);
        for (const TEntry& entry : target->Entries) {
            if (entry.Block == block) {
                isEntry[entry.Line] = true;
            }
        }
        auto& lines = blocks_[block].Lines;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!isEntry[i]) {
                if (kept != i) {
                    lines[kept] = std::move(lines[i]);
                }
                ++kept;
            }
        }
        lines.resize(kept);
    }
    // Must be empty before the appends, which place each line by the section's last entry. The new
    // keys therefore follow the header of its last block, ahead of any comments kept there.
    target->Entries.clear();
    if (entries.empty()) {
        DropEmptyBlocks(*target);
        return;
    }
    target->Entries.reserve(entries.size());
    for (TEntry& entry : entries) {
        AppendEntry(*target, std::move(entry.Key), std::move(entry.Value));
    }
}

// Removes the section's blocks when they hold nothing but their header and blank lines.
void TIniFile::DropEmptyBlocks(TSection& section) {
    // One comment or unknown line in any of the blocks keeps them all.
    for (const std::size_t block : section.Blocks) {
        const auto& lines = blocks_[block].Lines;
        if (std::any_of(lines.begin() + 1, lines.end(),
                        [](std::string_view line) { return !Trim(line).empty(); })) {
            return;
        }
    }
    for (const std::size_t block : section.Blocks) {
        blocks_[block].Lines.clear();
    }
    // With no blocks left, the next AppendEntry writes a new header at the end of the file.
    section.Blocks.clear();
}

} // namespace GUITestRunner
