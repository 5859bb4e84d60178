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

namespace {

using TEnd = TFollowedPath::TEnd;

// One walk along a path, a component at a time: what is left of it (links put their targets
// in front), the real folder reached so far and the links followed. Each step says whether
// the walk has ended, and the result says how.
class TLinkWalk {
public:
    TLinkWalk(const std::string& path, bool followFinal)
        : reached_(path.starts_with('/') ? "/" : "")
        , followFinal_(followFinal) {
        PushFront(rest_, path);
    }

    TFollowedPath Run() {
        while (!rest_.empty()) {
            const std::string part = std::move(rest_.front());
            rest_.pop_front();
            if (Step(part)) {
                return out_;
            }
        }
        return EndInFolder();
    }

private:
    bool Step(const std::string& part) {
        if (part == FolderEnd) {
            return CheckReachedFolder();
        }
        if (part == ".") {
            return false;
        }
        if (part == "..") {
            reached_ = Parent(reached_);
            return false;
        }
        const std::string next = Join(reached_, part);
        const bool final = rest_.empty();
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            return errno == ENOENT ? Missing(next) : Fail(errno);
        }
        if (S_ISLNK(status.st_mode)) {
            return Link(next, status, final);
        }
        if (!final && !S_ISDIR(status.st_mode)) {
            return Fail(ENOTDIR);
        }
        reached_ = next;
        return final && Found(TEnd::Found, reached_, status);
    }

    // A link used as a folder must have led to one.
    bool CheckReachedFolder() {
        struct stat folder {};
        if (::lstat(Shown(reached_).c_str(), &folder) != 0) {
            return Fail(errno);
        }
        return !S_ISDIR(folder.st_mode) && Fail(ENOTDIR);
    }

    // `next` does not exist: the rest of the path names what is to be made there.
    bool Missing(const std::string& next) {
        out_.Path = next;
        for (const std::string& later : rest_) {
            // A link on the way that leads nowhere; or a way back out of a folder that does
            // not exist, which the kernel refuses too ("nothere/../x").
            if (later == FolderEnd || later == "..") {
                return Fail(ENOENT);
            }
            if (later != ".") {
                out_.Path = Join(out_.Path, later);
            }
        }
        out_.End = TEnd::Missing;
        return true;
    }

    bool Link(const std::string& next, const struct stat& status, bool final) {
        if (final && (!followFinal_ || InProc(reached_))) {
            return Found(!followFinal_ ? TEnd::Found : TEnd::Procfs, next, status);
        }
        struct stat folder {};
        if (::lstat(Shown(reached_).c_str(), &folder) != 0) {
            return Fail(errno);
        }
        if (!MayFollowLink(status, folder)) {
            out_.End = TEnd::Refused;
            out_.Planted = TPlantedLink{Absolute(next), status.st_uid, Absolute(reached_),
                                        final && links_ == 0};
            return true;
        }
        if (++links_ > MaxLinks) {
            return Fail(ELOOP);
        }
        std::string target;
        if (!ReadLink(next, target)) {
            return Fail(errno);
        }
        if (target.empty()) {
            return Fail(ENOENT);
        }
        if (!final) {
            rest_.push_front(FolderEnd);
        }
        PushFront(rest_, target);
        if (target.starts_with('/')) {
            reached_ = "/";
        }
        return false;
    }

    // The path ended in a folder ("/", ".", "..", or a link to a folder used as one).
    TFollowedPath EndInFolder() {
        out_.Path = Shown(reached_);
        if (::lstat(out_.Path.c_str(), &out_.Status) != 0) {
            Fail(errno);
            return out_;
        }
        out_.End = TEnd::Found;
        return out_;
    }

    bool Found(TEnd end, const std::string& path, const struct stat& status) {
        out_.End = end;
        out_.Path = path;
        out_.Status = status;
        return true;
    }

    bool Fail(int error) {
        out_.End = TEnd::Failed;
        out_.Error = error;
        return true;
    }

    std::deque<std::string> rest_;
    std::string reached_;
    int links_ = 0;
    bool followFinal_;
    TFollowedPath out_;
};

} // namespace

TFollowedPath FollowLinks(const std::string& path, bool followFinal) {
    return TLinkWalk(path, followFinal).Run();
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
