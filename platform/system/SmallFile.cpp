// Reads a small regular file without ever blocking: stat first, open non-blocking (the
// file may have been swapped for a FIFO since), then check the opened file again.

#include "platform/system/SmallFile.h"

#include "platform/system/Descriptor.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

TSmallFile Refused(std::string reason) {
    return {TSmallFile::TState::Refused, {}, std::move(reason)};
}

std::string SizeReason(std::size_t maxSize) {
    return "is larger than " + std::to_string(maxSize / 1024) + " KiB";
}

} // namespace

TSmallFile ReadSmallFile(const std::string& path, std::size_t maxSize, TLinks links) {
    struct stat info {};
    const bool follow = links == TLinks::Protected;
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        return Refused(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return Refused("is a symbolic link");
    }
    if (!S_ISREG(info.st_mode)) {
        return Refused("is not a regular file");
    }
    if (static_cast<std::size_t>(info.st_size) > maxSize) {
        return Refused(SizeReason(maxSize));
    }
    const int noFollow = follow ? 0 : O_NOFOLLOW;
    const TDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (file.Get() < 0) {
        if (errno == ELOOP && !follow) {
            return Refused("is a symbolic link");
        }
        return Refused(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Refused("is not a regular file");
    }
    // Read past the size fstat gave, up to one byte past the cap: a file that grew since is
    // read whole or refused, never cut short.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize) {
                break;
            }
            bytes.resize(maxSize + 1);
        }
        const ssize_t got = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Refused(std::string("cannot be read: ") + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxSize) {
        return Refused(SizeReason(maxSize));
    }
    bytes.resize(filled);
    return {TSmallFile::TState::Read, std::move(bytes), {}};
}

} // namespace sys
