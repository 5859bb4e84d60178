#include "platform/system/ProtectedLinks.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr int MaxLinks = 40; // the kernel's own limit on the links in one path

// Stands after the components a link used as a folder led to: there the path must have
// reached a folder. No component of a real path holds a NUL.
const std::string FolderEnd(1, '\0');

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(1024);
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found ? std::string(found->pw_name) : "user " + std::to_string(uid);
}

// Relative paths are kept relative: "" is the working folder.
std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Shown(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

// The parent of a path free of links, by its text alone (which is then the real parent).
std::string Parent(const std::string& folder) {
    if (folder.empty() || folder == ".." || folder.ends_with("/..")) {
        return Join(folder, "..");
    }
    if (folder == "/") {
        return folder;
    }
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : slash == 0 ? "/" : folder.substr(0, slash);
}

void PushFront(std::deque<std::string>& rest, const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

// For a sentence: a relative path said from the root, so that the user sees which folder.
std::string Absolute(const std::string& path) {
    if (path.starts_with('/')) {
        return path;
    }
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return Shown(path);
    }
    const std::string folder(buffer.data());
    return path.empty() ? folder : Join(folder, path);
}

bool InProc(const std::string& folder) {
    struct statfs system {};
    return ::statfs(Shown(folder).c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

bool ReadLink(const std::string& link, std::string& target) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool MayFollowLink(const struct stat& link, const struct stat& folder) {
    constexpr mode_t Shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & Shared) != Shared || link.st_uid == folder.st_uid ||
           link.st_uid == ::geteuid();
}

std::string TPlantedLink::Reason() const {
    return "is a symbolic link owned by " + UserName(Owner) + " in the shared folder " + Folder +
           "; not followed, as another user may have planted it";
}

std::string TPlantedLink::Sentence() const {
    return Link + " " + Reason();
}

TFollowedPath FollowLinks(const std::string& path, bool followFinal) {
    TFollowedPath out;
    const auto fail = [&out](int error) {
        out.End = TFollowedPath::TEnd::Failed;
        out.Error = error;
        return out;
    };
    std::deque<std::string> rest;
    PushFront(rest, path);
    std::string reached = path.starts_with('/') ? "/" : "";
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == FolderEnd) {
            struct stat folder {};
            if (::lstat(Shown(reached).c_str(), &folder) != 0) {
                return fail(errno);
            }
            if (!S_ISDIR(folder.st_mode)) {
                return fail(ENOTDIR);
            }
            continue;
        }
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            reached = Parent(reached);
            continue;
        }
        const std::string next = Join(reached, part);
        const bool final = rest.empty();
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                return fail(errno);
            }
            out.Path = next;
            for (const std::string& later : rest) {
                // A link on the way that leads nowhere; or a way back out of a folder that does
                // not exist, which the kernel refuses too ("nothere/../x").
                if (later == FolderEnd || later == "..") {
                    return fail(ENOENT);
                }
                if (later != ".") {
                    out.Path = Join(out.Path, later);
                }
            }
            out.End = TFollowedPath::TEnd::Missing;
            return out;
        }
        if (S_ISLNK(status.st_mode)) {
            if (final && (!followFinal || InProc(reached))) {
                out.End = !followFinal ? TFollowedPath::TEnd::Found : TFollowedPath::TEnd::Procfs;
                out.Path = next;
                out.Status = status;
                return out;
            }
            struct stat folder {};
            if (::lstat(Shown(reached).c_str(), &folder) != 0) {
                return fail(errno);
            }
            if (!MayFollowLink(status, folder)) {
                out.End = TFollowedPath::TEnd::Refused;
                out.Planted = TPlantedLink{Absolute(next), status.st_uid, Absolute(reached),
                                           final && links == 0};
                return out;
            }
            std::string target;
            if (++links > MaxLinks) {
                return fail(ELOOP);
            }
            if (!ReadLink(next, target)) {
                return fail(errno);
            }
            if (target.empty()) {
                return fail(ENOENT);
            }
            if (!final) {
                rest.push_front(FolderEnd);
            }
            PushFront(rest, target);
            if (target.starts_with('/')) {
                reached = "/";
            }
            continue;
        }
        if (!final && !S_ISDIR(status.st_mode)) {
            return fail(ENOTDIR);
        }
        reached = next;
        if (final) {
            out.End = TFollowedPath::TEnd::Found;
            out.Path = reached;
            out.Status = status;
            return out;
        }
    }
    // The path ended in a folder ("/", ".", "..", or a link to a folder used as one).
    out.Path = Shown(reached);
    if (::lstat(out.Path.c_str(), &out.Status) != 0) {
        return fail(errno);
    }
    out.End = TFollowedPath::TEnd::Found;
    return out;
}

int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<__u64>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof(how));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return static_cast<int>(fd);
    }
    // An older kernel, or a sandbox that forbids the call.
    return ::open(path.c_str(), flags | O_NOFOLLOW, mode);
}

} // namespace sys
