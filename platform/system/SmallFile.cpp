// Reads a small regular file without ever blocking: the links on the way followed under the
// rule for shared folders, the file looked at first, opened non-blocking and without
// following a link swapped in since (the file may have been swapped for a FIFO too), then
// checked again once open.

#include "platform/system/SmallFile.h"

#include "platform/system/Descriptor.h"
#include "platform/system/ProtectedLinks.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace sys {

namespace {

TSmallFile Refused(std::string reason) {
    return {TSmallFile::TState::Refused, {}, std::move(reason)};
}

TSmallFile CannotRead(int error) {
    return Refused(std::string("cannot be read: ") + std::strerror(error));
}

std::string SizeReason(std::size_t maxSize) {
    return "is larger than " + std::to_string(maxSize / 1024) + " KiB";
}

const char* const LinkReason = "is a symbolic link";

// Opens what the walk found, or says why not (nothing there is Missing).
std::optional<TSmallFile> Open(const TFollowedPath& followed, std::size_t maxSize,
                               TDescriptor& file) {
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (followed.End) {
    case TFollowedPath::TEnd::Missing:
        return TSmallFile{};
    case TFollowedPath::TEnd::Failed:
        if (followed.Error == ENOENT || followed.Error == ENOTDIR) {
            return TSmallFile{};
        }
        return CannotRead(followed.Error);
    case TFollowedPath::TEnd::Refused:
        return Refused(followed.Planted->IsThePath ? followed.Planted->Reason()
                                                   : "leads through " + followed.Planted->Link +
                                                         ", which " + followed.Planted->Reason());
    case TFollowedPath::TEnd::Procfs:
        // An open file of this or another process (/dev/stdin): the kernel follows it.
        file.Reset(::open(followed.Path.c_str(), Flags));
        break;
    case TFollowedPath::TEnd::Found:
        if (S_ISLNK(followed.Status.st_mode)) {
            return Refused(LinkReason);
        }
        if (!S_ISREG(followed.Status.st_mode)) {
            return Refused("is not a regular file");
        }
        if (static_cast<std::size_t>(followed.Status.st_size) > maxSize) {
            return Refused(SizeReason(maxSize));
        }
        file.Reset(OpenWithoutLinks(followed.Path, Flags));
        break;
    }
    if (file.Get() < 0) {
        return errno == ELOOP ? Refused(LinkReason) : CannotRead(errno);
    }
    return std::nullopt;
}

// Reads the open file whole, checked again on what was opened: a file swapped for a larger
// one since (or one reached through /proc, not sized before) must not size the buffer.
TSmallFile ReadOpened(int fd, std::size_t maxSize) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return Refused("is not a regular file");
    }
    if (static_cast<std::size_t>(info.st_size) > maxSize) {
        return Refused(SizeReason(maxSize));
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
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return CannotRead(errno);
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

} // namespace

TSmallFile ReadSmallFile(const std::string& path, std::size_t maxSize, TLinks links) {
    const TFollowedPath followed = FollowLinks(path, links == TLinks::Protected);
    TDescriptor file;
    if (std::optional<TSmallFile> unread = Open(followed, maxSize, file)) {
        return std::move(*unread);
    }
    return ReadOpened(file.Get(), maxSize);
}

std::optional<std::string> ReadProcFile(const std::string& path) {
    const TDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1024];
    while (text.size() < 64 * 1024) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return text;
}

} // namespace sys
