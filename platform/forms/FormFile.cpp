#include "platform/forms/FormFile.h"

#include "platform/system/SmallFile.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace forms {

namespace fs = std::filesystem;

EFormFileError::EFormFileError(const std::string& file, int line, const std::string& problem)
    : sys::Exception(file + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " +
                     problem)
    , file_(file)
    , line_(line)
    , problem_(problem) {}

TFormKind KindOf(std::string_view path) {
    if (path.ends_with(".layout")) {
        return TFormKind::StoredLayout;
    }
    if (path.ends_with(".ui")) {
        return TFormKind::Designer;
    }
    return TFormKind::Unknown;
}

std::string ReadFormFile(const std::string& path) {
    // As a small file: a FIFO named like a form must not hold the run, nor a huge file
    // fill the memory.
    sys::TSmallFile file = sys::ReadSmallFile(path, MaxFormFileSize);
    switch (file.State) {
    case sys::TSmallFile::TState::Read:
        return std::move(file.Bytes);
    case sys::TSmallFile::TState::Missing:
        throw EFormFileError(path, 0, "there is no such file");
    case sys::TSmallFile::TState::Refused:
        break;
    }
    throw EFormFileError(path, 0, "the file " + file.Reason);
}

std::string TestNameOf(std::string_view fileName) {
    // Dots, blanks, ':' and '*' would read as parts of a test path or a filter.
    std::string name(fileName.substr(0, 200));
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) {
            c = '_';
        }
    }
    if (name.empty() || name.front() == '-') {
        name.insert(0, "_"); // a leading '-' would read as a negative filter
    }
    return name;
}

namespace {

// Only a path's own entry is read for its kind; a link is followed (a loop is its error).
std::string CannotList(const std::string& path, const std::error_code& error) {
    return path + " cannot be read: " + error.message();
}

void AddFolder(const std::string& folder, std::vector<TFormFileEntry>& entries) {
    std::error_code error;
    std::vector<std::string> names;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only files, by their own entry or the one a link leads to; subfolders are left.
        std::error_code kindError;
        if (KindOf(name) != TFormKind::Unknown && !it->is_directory(kindError)) {
            names.push_back(name);
        }
    }
    if (error) {
        entries.push_back(
            {TestNameOf(fs::path(folder).filename().string()), folder, CannotList(folder, error)});
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        entries.push_back({TestNameOf(name), (fs::path(folder) / name).string(), {}});
    }
}

} // namespace

std::vector<TFormFileEntry> ListFormFiles(const std::vector<std::string>& paths) {
    std::vector<TFormFileEntry> entries;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            entries.push_back(
                {TestNameOf(fs::path(path).filename().string()), path, CannotList(path, error)});
        } else if (fs::is_directory(status)) {
            AddFolder(path, entries);
        } else {
            // A missing file or one of another kind fails its own test, saying so.
            entries.push_back({TestNameOf(fs::path(path).filename().string()), path, {}});
        }
    }
    // Two folders may hold files of one name: the later ones are told apart by a number.
    std::set<std::string> taken;
    for (TFormFileEntry& entry : entries) {
        const std::string base = entry.Name;
        for (int n = 2; !taken.insert(entry.Name).second; ++n) {
            entry.Name = base + "-" + std::to_string(n);
        }
    }
    return entries;
}

} // namespace forms
