#pragma once

// A file that appears complete or not at all: written to a temporary file beside it and
// renamed into place, so a crash or a full disk never leaves half of it behind. Reports
// (the console runner's, the runner window's export) are written this way.

#include "platform/system/OutputFile.h"

#include <string>
#include <string_view>

namespace sys {

class TAtomicFile {
public:
    // Creates the temporary file in the target's folder at once, so that a path that
    // cannot be written is found before any work is done. Raises EInOutError.
    explicit TAtomicFile(std::string path);
    // Removes the temporary file unless Commit has renamed it.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    const std::string& Path() const { return path_; }
    // Writes `content` to the temporary file and renames it to the path, replacing any
    // file there. Raises EInOutError; the path is then left as it was.
    void Commit(std::string_view content);

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

} // namespace sys
