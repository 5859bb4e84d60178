/*
 * Replaces a file in one step: the content goes to a temporary file, which is then renamed over
 * the target, so a reader finds the old file or the whole new one. The constructor creates the
 * temporary, Commit may succeed once, and the destructor removes a temporary that was not
 * committed. An open fd_ marks the uncommitted state.
 */
#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {

[[noreturn]] void Raise(const std::string& what, const std::string& path, int error) {
    throw EInOutError("Cannot " + what + " " + path + ": " + std::strerror(error) + ".");
}

} // namespace

TAtomicFile::TAtomicFile(std::string path)
    : path_(std::move(path)) {
    struct stat status {};
    if (path_.empty() || path_.back() == '/' ||
        (::stat(path_.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
        Raise("write the report", path_, EISDIR);
    }
    // Beside the target, so that the rename stays on one file system and is atomic.
    const std::size_t slash = path_.rfind('/');
    // The folder keeps its slash: "out/r.xml" gives "out/" and "r.xml", so the template is
    // "out/.r.xml.XXXXXX".
    const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    temporary_ = folder + "." + name + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(temporary_.begin(), temporary_.end());
    buffer.push_back('\0');
    fd_ = ::mkstemp(buffer.data());
    if (fd_ < 0) {
        Raise("write the report", path_, errno);
    }
    temporary_.assign(buffer.data());
}

TAtomicFile::~TAtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void TAtomicFile::Commit(std::string_view content) {
    if (fd_ < 0) {
        throw EInOutError("The report " + path_ + " has already been written.");
    }
    // write may take only part of the content, so the rest is offered again.
    while (!content.empty()) {
        const ssize_t written = ::write(fd_, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Raise("write", temporary_, errno);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    // mkstemp makes the file private; a report is for whoever reads the folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        const int error = errno;
        fd_ = -1;
        ::unlink(temporary_.c_str());
        Raise("write", temporary_, error);
    }
    // From here the destructor has nothing to close or remove, and another Commit throws.
    fd_ = -1;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(temporary_.c_str());
        Raise("rename the report into place at", path_, error);
    }
}

} // namespace sys
