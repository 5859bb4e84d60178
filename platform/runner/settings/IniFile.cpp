/*
 * Parses INI text into lines that can be edited and written back, keeping each untouched line,
 * with its comments, blanks and spelling, as it was read. Lines form a ring linked by ids, with id
 * 0 as the end mark, and file order is the order of the links. Sections hold decoded entries that
 * name their line and the header above it, and a hash index finds a section by name. An edit must
 * change both the entry and its line, since reading uses the entries and saving uses the lines.
 * Line texts are views into the shared storage, which must live as long as they do.
 */
#include "platform/runner/settings/IniFile.h"

#include "platform/system/OutputFile.h"
#include "platform/system/TextEscapes.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace GUITestRunner {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The carriage return counts as blank, because lines are cut at the newline alone and keep it in a
// CRLF file.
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

// How many lines the text has, and how many of them start with '[' (the headers, mostly).
std::pair<std::size_t, std::size_t> CountLines(std::string_view text) {
    // Serves only to reserve room, so it may be off: "a\n[b]\n" counts three lines though Parse
    // makes two, and an indented header is not counted.
    std::size_t lines = 1;
    std::size_t brackets = text.starts_with('[') ? 1 : 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        ++lines;
        brackets += at + 1 < text.size() && text[at + 1] == '[' ? 1 : 0;
    }
    return {lines, brackets};
}

} // namespace

TIniFile TIniFile::Parse(std::string_view source) {
    // Line ids have 32 bits and NoLine is reserved. A text has no more lines than bytes, so this
    // bound keeps the ids below NoLine.
    if (source.size() >= NoLine) {
        throw std::length_error("An INI text of 4 GiB or more.");
    }
    TIniFile ini;
    ini.storage_->Source = source;
    std::string_view text = ini.storage_->Source;
    ini.finalNewline_ = text.empty() || text.back() == '\n';
    // Room for every line and every header at once, so nothing is moved or rehashed while
    // a long file is read.
    const auto [lines, headers] = CountLines(text);
    // One more than the lines, for the end mark at id 0.
    ini.lines_.reserve(lines + 1);
    ini.sections_.reserve(headers);
    ini.Reserve(headers);
    std::uint32_t section = NoSection; // the preamble before any header has none
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view content = raw;
        if (first) {
            // The first line alone decides how lines written later end; lines already there keep
            // their own ending.
            ini.crlf_ = !raw.empty() && raw.back() == '\r';
            // The mark belongs to the file, not to its first line's meaning.
            if (content.starts_with(ByteOrderMark)) {
                content.remove_prefix(ByteOrderMark.size());
            }
            first = false;
        }
        const std::string_view line = Trim(content);
        // Text after the bracket is ignored and a missing one is tolerated: "[ a ] x" and "[a"
        // both name the section "a".
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name =
                Trim(line.substr(1, close == std::string_view::npos ? line.size() : close - 1));
            TSection& found = ini.SectionFor(name);
            ini.AddHeader(found, raw);
            // An index and not a pointer, since a header that CountLines missed can make sections_
            // grow and move.
            section = static_cast<std::uint32_t>(&found - ini.sections_.data());
            continue;
        }
        // The raw line is stored before its meaning is judged, so comments, blank lines and lines
        // without a key are written back too.
        const TLineId id = ini.InsertAfter(ini.lines_.front().Prev, raw);
        const std::size_t equals = line.find('=');
        if (section == NoSection || line.empty() || line.front() == ';' || line.front() == '#' ||
            equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // Repeated keys are kept; Read takes the last.
        TSection& owner = ini.sections_[section];
        // Only the first equals sign splits: "k=a=b" gives key "k" and value "a=b". Trimming comes
        // before decoding, so a blank that an escape yields is kept.
        owner.Entries.push_back({sys::DecodeBackslashEscapes(Trim(line.substr(0, equals))),
                                 sys::DecodeBackslashEscapes(Trim(line.substr(equals + 1))),
                                 owner.LastHeader, id});
    }
    return ini;
}

std::string TIniFile::Text() const {
    std::size_t size = 0;
    for (TLineId id = lines_.front().Next; id != 0; id = lines_[id].Next) {
        size += lines_[id].Text.size() + 1;
    }
    std::string out;
    out.reserve(size);
    for (TLineId id = lines_.front().Next; id != 0; id = lines_[id].Next) {
        out += lines_[id].Text;
        out += '\n';
    }
    // The loop ends each line with a newline; the last one goes again if the source had none, so
    // "a=1" comes back as "a=1".
    if (!finalNewline_ && !out.empty()) {
        out.pop_back();
    }
    return out;
}

// Returns the error's text, or an empty string on success. Exceptions of other types pass through
// to the caller.
std::string TIniFile::Save(const std::string& path) const {
    try {
        sys::TOutputFile(path).Commit(Text());
    } catch (const sys::Exception& error) {
        return error.what();
    }
    return {};
}

// The pointer holds only until a section is added, which may move sections_.
TIniFile::TSection* TIniFile::Find(std::string_view section) {
    const std::uint32_t found = Lookup(section, std::hash<std::string_view>()(section));
    return found == NoSection ? nullptr : &sections_[found];
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
    return const_cast<TIniFile*>(this)->Find(section);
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

// Probes linearly from the hash's low bits: with 16 slots, hash 31 starts at slot 15 and goes on
// at slot 0. The loop ends because Reserve leaves empty slots, and sections are not taken out of
// the index, so an empty slot proves the name absent.
std::uint32_t TIniFile::Lookup(std::string_view section, std::size_t hash) const {
    if (index_.empty()) {
        return NoSection;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TSlot& slot = index_[at];
        if (slot.Section == NoSection) {
            return NoSection;
        }
        // The hash's bits spare most comparisons with names stored elsewhere in memory.
        if (slot.Hash == static_cast<std::uint32_t>(hash) &&
            sections_[slot.Section].Name == section) {
            return slot.Section;
        }
    }
}

// Does not look for duplicates or for room: the name must be new and Reserve must have run.
void TIniFile::Index(std::size_t section, std::size_t hash) {
    const std::size_t mask = index_.size() - 1;
    std::size_t at = hash & mask;
    while (index_[at].Section != NoSection) {
        at = (at + 1) & mask;
    }
    index_[at] = {static_cast<std::uint32_t>(section), static_cast<std::uint32_t>(hash)};
}

// Keeps the index at most half full, so a probe ends soon on an empty slot.
void TIniFile::Reserve(std::size_t sections) {
    // Eight sections still fit in 16 slots; a ninth needs 18, which rounds up to 32. The size must
    // stay a power of two for the mask to work.
    if (sections * 2 <= index_.size()) {
        return;
    }
    index_.assign(std::max<std::size_t>(16, std::bit_ceil(sections * 2)), TSlot{});
    // A slot's place depends on the mask, so every section is indexed anew.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        Index(i, std::hash<std::string_view>()(sections_[i].Name));
    }
}

// The section of that name, made when new. Only Parse adds the header of a section it has
// seen before; a section made by writing gets a header at the end of the file.
TIniFile::TSection& TIniFile::SectionFor(std::string_view section) {
    const std::size_t hash = std::hash<std::string_view>()(section);
    const std::uint32_t found = Lookup(section, hash);
    if (found != NoSection) {
        return sections_[found];
    }
    // Must come before the push: a rebuild indexes all of sections_, and the new section would
    // then be indexed twice.
    Reserve(sections_.size() + 1);
    sections_.push_back({std::string(section), {}});
    Index(sections_.size() - 1, hash);
    return sections_.back();
}

TIniFile::TLineId TIniFile::InsertAfter(TLineId before, std::string_view text) {
    if (lines_.size() >= NoLine) {
        throw std::length_error("An INI file of 4 Gi lines or more.");
    }
    const auto line = static_cast<TLineId>(lines_.size());
    const TLineId after = lines_[before].Next;
    lines_.push_back({text, before, after});
    lines_[before].Next = line;
    lines_[after].Prev = line;
    return line;
}

// The line leaves the file; its id stays unused, so no other line moves.
void TIniFile::Unlink(TLineId line) {
    const TLine& gone = lines_[line];
    lines_[gone.Prev].Next = gone.Next;
    lines_[gone.Next].Prev = gone.Prev;
}

// Appends at the end of the file and chains the section's headers, so a section split over several
// blocks can be walked from FirstHeader through NextHeader.
TIniFile::TLineId TIniFile::AddHeader(TSection& section, std::string_view header) {
    const TLineId line = InsertAfter(lines_.front().Prev, header);
    lines_[line].Header = true;
    if (section.LastHeader == NoLine) {
        section.FirstHeader = line;
    } else {
        lines_[section.LastHeader].NextHeader = line;
    }
    section.LastHeader = line;
    return line;
}

std::string_view TIniFile::NewLine(std::string text) {
    if (crlf_) {
        text += '\r';
    }
    // The line keeps a view of this string, so strings in Written must neither move nor go while a
    // line uses them.
    return storage_->Written.emplace_back(std::move(text));
}

void TIniFile::AppendEntry(TSection& section, std::string key, std::string value) {
    if (section.LastHeader == NoLine) {
        // A new header at the end, a blank line apart from what comes before.
        const TLineId last = lines_.front().Prev;
        if (last != 0 && !Trim(lines_[last].Text).empty()) {
            InsertAfter(last, NewLine({}));
        }
        AddHeader(section, NewLine("[" + section.Name + "]"));
    }
    const TLineId header = section.LastHeader;
    // Entries are in file order, so the section's last one is the last in its last block.
    const bool hasKeys = !section.Entries.empty() && section.Entries.back().Block == header;
    // Goes right below the block's last key, so blank lines and comments before the next header
    // stay after it. Only the line is escaped; the entry holds the plain text.
    const TLineId line =
        InsertAfter(hasKeys ? section.Entries.back().Line : header,
                    NewLine(sys::EscapeSettingsText(key) + "=" + sys::EscapeSettingsText(value)));
    section.Entries.push_back({std::move(key), std::move(value), header, line});
    finalNewline_ = true;
}

void TIniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    TSection& target = SectionFor(section);
    for (auto entry = target.Entries.rbegin(); entry != target.Entries.rend(); ++entry) {
        if (entry->Key == key) {
            // An equal value leaves the line's spelling alone; a changed one rewrites the line, so
            // "k = 1" becomes "k=2". Searching from the back changes the entry that Read returns.
            if (entry->Value != value) {
                entry->Value = value;
                lines_[entry->Line].Text =
                    NewLine(sys::EscapeSettingsText(key) + "=" + sys::EscapeSettingsText(value));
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
    // Every repeat of the key goes, or Read would find an earlier value. Going backwards, an erase
    // moves only entries already checked. The header stays even when no key is left.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].Key == key) {
            Unlink(entries[i].Line);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void TIniFile::SetSection(std::string_view section, std::vector<TEntry> entries) {
    TSection* target = Find(section);
    // Clearing an unknown section must not create it.
    if (!target && entries.empty()) {
        return;
    }
    if (!target) {
        target = &SectionFor(section);
    }
    // Only the old entries' lines go; every other line stays.
    for (const TEntry& entry : target->Entries) {
        Unlink(entry.Line);
    }
    target->Entries.clear();
    if (entries.empty()) {
        DropEmptyBlocks(*target);
        return;
    }
    target->Entries.reserve(entries.size());
    // With the old entries cleared, the first new one lands directly under the section's last
    // header and the others follow in the order given.
    for (TEntry& entry : entries) {
        AppendEntry(*target, std::move(entry.Key), std::move(entry.Value));
    }
}

// Removes the section's blocks when they hold nothing but their header and blank lines.
void TIniFile::DropEmptyBlocks(TSection& section) {
    // All blocks are checked before any is unlinked: one comment in one block keeps every header
    // of the section.
    for (TLineId header = section.FirstHeader; header != NoLine;
         header = lines_[header].NextHeader) {
        for (TLineId line = lines_[header].Next; line != 0 && !lines_[line].Header;
             line = lines_[line].Next) {
            if (!Trim(lines_[line].Text).empty()) {
                return;
            }
        }
    }
    for (TLineId header = section.FirstHeader; header != NoLine;
         header = lines_[header].NextHeader) {
        TLineId line = header;
        // The body runs before the test because the first line is itself a header, which would end
        // the loop at once.
        do {
            Unlink(line);
            line = lines_[line].Next; // an unlinked line still knows what followed it
        } while (line != 0 && !lines_[line].Header);
    }
    // Marks the section as having no header, so a later write makes a new one at the end of the
    // file.
    section.FirstHeader = NoLine;
    section.LastHeader = NoLine;
}

} // namespace GUITestRunner
