#include "platform/system/OutputFile.h"

#include "platform/system/Descriptor.h"
#include "platform/system/FolderEntries.h"
#include "platform/system/NumberText.h"
#include "platform/system/OutputFileSeam.h"
#include "platform/system/ProtectedLinks.h"
#include "platform/system/ScopeGuard.h"
#include "platform/system/SignalMask.h"
#include "platform/system/SysUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sys {

namespace {

// The second half of the sentence: how to mend it.
const char* Remedy(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "; choose a place you may write to, or change its permissions.";
    case EISDIR:
        return "; name a file, not a folder.";
    case ENOTDIR:
        return "; a part of the path that must be a folder is not one.";
    case EROFS:
        return "; the file system is read-only, choose another place.";
    case ENOSPC:
    case EDQUOT:
        return "; free some space or choose another place.";
    case ENAMETOOLONG:
        return "; choose a shorter path.";
    case ELOOP:
        return "; check the symbolic links on the way.";
    case EBADF:
        return "; it is not open for writing.";
    case ENOENT:
        return "; check the symbolic links on the way.";
    default:
        return ".";
    }
}

[[noreturn]] void Raise(const std::string& path, int error) {
    throw EInOutError("Cannot write " + path + ": " + std::strerror(error) + Remedy(error));
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class TKind {
    Create,     // nothing there yet: a new regular file
    Replace,    // a regular file
    Straight,   // a device, FIFO or socket
    Descriptor, // a link in /proc that stands for an open descriptor
};

struct TTarget {
    TKind Kind = TKind::Create;
    std::string Path; // after the links are followed
    struct stat Status {};
    int Own = -1; // for a descriptor: this process's own one, or -1
};

// This process's own descriptor that a link in /proc names (/proc/self/fd/1), or -1.
int OwnDescriptor(const std::string& link) {
    const std::string name = NameOf(link);
    const int fd = NumberFrom<int>(name).value_or(-1);
    struct stat linked {};
    struct stat own {};
    if (fd < 0 || ::stat(link.c_str(), &linked) != 0 || ::fstat(fd, &own) != 0) {
        return -1;
    }
    return linked.st_dev == own.st_dev && linked.st_ino == own.st_ino ? fd : -1;
}

// Follows the links to what the path names, under the rule for links in shared folders.
// Links are followed one by one rather than by realpath, so that a link to a file not made
// yet still leads to where it will be.
TTarget Resolve(const std::string& path) {
    if (path.empty()) {
        throw EInOutError("No file was named to write; give a path.");
    }
    if (path.back() == '/') {
        Raise(path, EISDIR);
    }
    TFollowedPath followed = FollowLinks(path);
    TTarget target;
    target.Path = std::move(followed.Path);
    target.Status = followed.Status;
    switch (followed.End) {
    case TFollowedPath::TEnd::Refused:
        throw EInOutError("Cannot write " + path + ": " + followed.Planted->Sentence() + ".");
    case TFollowedPath::TEnd::Failed:
        Raise(path, followed.Error);
    case TFollowedPath::TEnd::Missing:
        target.Kind = TKind::Create;
        return target;
    case TFollowedPath::TEnd::Procfs:
        target.Kind = TKind::Descriptor;
        target.Own = OwnDescriptor(target.Path);
        return target;
    case TFollowedPath::TEnd::Found:
        break;
    }
    if (S_ISDIR(target.Status.st_mode)) {
        Raise(path, EISDIR);
    }
    target.Kind = S_ISREG(target.Status.st_mode) ? TKind::Replace : TKind::Straight;
    return target;
}

// The folders of `folder` and above that do not exist yet, the innermost first; raises
// when the nearest one that exists is not a folder this process may add to.
std::vector<std::string> MissingFolders(const std::string& folder, const std::string& path) {
    std::vector<std::string> missing;
    std::string current = folder;
    struct stat status {};
    while (::stat(current.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            Raise(path, errno);
        }
        if (::lstat(current.c_str(), &status) == 0) {
            Raise(path, ENOENT); // a link on the way that leads nowhere
        }
        missing.push_back(current);
        current = FolderOf(current);
    }
    if (!S_ISDIR(status.st_mode)) {
        Raise(path, ENOTDIR);
    }
    if (::faccessat(AT_FDCWD, current.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        Raise(path, errno);
    }
    return missing;
}

void Check(const TTarget& target, const std::string& path) {
    switch (target.Kind) {
    case TKind::Create:
        MissingFolders(FolderOf(target.Path), path);
        return;
    case TKind::Replace:
        // A file the user made read-only stays unwritten, though its folder would allow
        // replacing it.
        if (::faccessat(AT_FDCWD, target.Path.c_str(), W_OK, AT_EACCESS) != 0 ||
            ::faccessat(AT_FDCWD, FolderOf(target.Path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            Raise(path, errno);
        }
        return;
    case TKind::Descriptor:
        if (target.Own >= 0) {
            const int flags = ::fcntl(target.Own, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
                Raise(path, EBADF);
            }
            return;
        }
        [[fallthrough]];
    case TKind::Straight:
        if (::faccessat(AT_FDCWD, target.Path.c_str(), W_OK, AT_EACCESS) != 0) {
            Raise(path, errno);
        }
        return;
    }
}

int SystemOpenAt(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

// The system calls a commit makes; a test replaces them to bring a fault about.
TWriterCalls calls{&SystemOpenAt, &::write, &::fsync, &::renameat};

// 0 or the error. A descriptor its holder left non-blocking (a CI wrapper's standard
// output, shared through /dev/stdout) is waited on when full, as a blocking one would be.
int WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = calls.Write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                    return errno;
                }
                continue;
            }
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A reader that went away (a closed pipe or socket) is an error to report, not a signal that
// ends the process. SIGPIPE goes to the writing thread, so blocking it here is enough.
class TQuietPipe {
public:
    TQuietPipe() {
        sigset_t pending;
        ::sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~TQuietPipe() {
        sigset_t pending;
        if (!pendingBefore_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            ::sigtimedwait(&pipe_, nullptr, &now); // ours: take it away
        }
    }
    TQuietPipe(const TQuietPipe&) = delete;
    TQuietPipe& operator=(const TQuietPipe&) = delete;

private:
    const sigset_t pipe_ = SignalSet({SIGPIPE});
    TSignalMask held_{SIG_BLOCK, pipe_}; // the mask put back after the pending one is taken
    bool pendingBefore_ = false;
};

int ConnectSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
        TDescriptor socket(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
        if (socket.Get() < 0) {
            return -1;
        }
        if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
            0) {
            return socket.Release();
        }
        if (errno != EPROTOTYPE) {
            return -1;
        }
    }
    return -1;
}

[[noreturn]] void RaiseNobodyReads(const std::string& path, const std::string& fifo) {
    throw EInOutError("Cannot write " + path + ": nobody reads FIFO " + fifo +
                      "; start its reader first, or name a file.");
}

std::string DurationText(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    if (count % 1000 != 0) {
        return std::to_string(count) + " ms";
    }
    return std::to_string(count / 1000) + (count == 1000 ? " second" : " seconds");
}

// Opens what a straight write goes to without blocking: a FIFO nobody reads would hold
// open() until somebody does, and a device may wait for a carrier. The descriptor is left
// non-blocking; `shared` tells whether its flags are another holder's too.
TDescriptor OpenStraight(const TTarget& target, const std::string& path, bool& shared) {
    shared = false;
    if (target.Own >= 0) {
        shared = true; // a duplicate shares the flags of the process's own descriptor
        TDescriptor own(::fcntl(target.Own, F_DUPFD_CLOEXEC, 3));
        if (own.Get() < 0) {
            Raise(path, errno);
        }
        return own;
    }
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    // Another process's descriptor: after what it holds, as our own would be. It stands for
    // an open file, so the kernel follows it; the path up to it was followed under the rule.
    TDescriptor file(target.Kind == TKind::Descriptor
                         ? ::open(target.Path.c_str(), flags | O_APPEND)
                         : OpenWithoutLinks(target.Path, flags));
    if (file.Get() < 0 && errno == ENXIO) {
        // No reader on a FIFO, or a socket, which open() cannot open. What it is, and the
        // socket to connect to, come from a descriptor of the very file the checked path
        // led to: connect() by the path would follow a link swapped in since.
        struct stat what {};
        const TDescriptor found(target.Kind == TKind::Descriptor
                                    ? -1
                                    : OpenWithoutLinks(target.Path, O_PATH | O_CLOEXEC));
        const bool known = found.Get() >= 0 ? ::fstat(found.Get(), &what) == 0
                                            : ::stat(target.Path.c_str(), &what) == 0;
        if (known && S_ISFIFO(what.st_mode)) {
            RaiseNobodyReads(path, target.Path);
        }
        if (known && S_ISSOCK(what.st_mode)) {
            file.Reset(ConnectSocket(
                found.Get() >= 0 ? "/proc/self/fd/" + std::to_string(found.Get()) : target.Path));
            if (file.Get() >= 0 && ::fcntl(file.Get(), F_SETFL, O_NONBLOCK) != 0) {
                Raise(path, errno);
            }
        } else {
            errno = ENXIO;
        }
    }
    if (file.Get() < 0) {
        Raise(path, errno);
    }
    return file;
}

// Writes everything unless no byte could be written for `deadline`: 0, ETIMEDOUT or the
// error. A descriptor whose flags are shared may be blocking, so it gets no more at a time
// than a pipe takes whole once poll says it has room.
int WriteWithin(int fd, std::string_view content, std::chrono::milliseconds deadline, bool shared) {
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();
    while (!content.empty()) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
        if (waited >= deadline) {
            return ETIMEDOUT;
        }
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>((deadline - waited).count()));
        if (polled < 0 && errno != EINTR) {
            return errno;
        }
        if (polled <= 0) {
            continue;
        }
        const std::size_t size =
            shared ? std::min<std::size_t>(content.size(), PIPE_BUF) : content.size();
        const ssize_t written = calls.Write(fd, content.data(), size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
        lastProgress = Clock::now();
    }
    return 0;
}

void WriteStraight(TDescriptor file, bool shared, std::string_view content,
                   std::chrono::milliseconds deadline, const std::string& path) {
    int error = 0;
    {
        const TQuietPipe quiet;
        if (deadline > std::chrono::milliseconds::zero()) {
            error = WriteWithin(file.Get(), content, deadline, shared);
        } else {
            // As long as the reader takes: `--xml=/dev/stdout | less` is read at a person's
            // pace. WriteAll waits while the descriptor (opened non-blocking, or a shared one
            // as its holder left it) is full.
            error = WriteAll(file.Get(), content);
        }
    }
    if (const int closed = file.Close(); error == 0) {
        error = closed;
    }
    if (error == ETIMEDOUT) {
        throw EInOutError("Cannot write " + path + ": nothing could be written to it for " +
                          DurationText(deadline) +
                          ", as its reader is not reading; the rest was not written.");
    }
    if (error != 0) {
        Raise(path, error);
    }
}

// While a temporary file has a name, SIGINT and SIGTERM remove it and then end the process as
// they would have anyway. A program's own handlers for them are left alone: those do not end
// the process on the spot, so the commit finishes or cleans up itself. One window at a time.
std::mutex windowMutex;
std::atomic<int> armedFolder{-1};
char armedName[NAME_MAX + 1];
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemoveAndEnd(int signal) {
    const int folder = armedFolder.load();
    if (folder >= 0) {
        ::unlinkat(folder, armedName, 0);
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(signal, &defaults, nullptr);
    ::raise(signal); // delivered as the handler returns: the process ends by the signal
}

class TNamedWindow {
public:
    // SIGINT and SIGTERM wait from here until Arm: one arriving after the name is made but
    // before it is armed would find nothing to remove and leave the name behind.
    explicit TNamedWindow(int folder)
        : lock_(windowMutex)
        , folder_(folder)
        , held_(SIG_BLOCK, SignalSet({SIGINT, SIGTERM})) {
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            struct sigaction current {};
            ::sigaction(Signals[i], nullptr, &current);
            if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
                struct sigaction ours {};
                ours.sa_handler = &RemoveAndEnd;
                sigemptyset(&ours.sa_mask);
                for (const int signal : Signals) {
                    sigaddset(&ours.sa_mask, signal);
                }
                installed_[i] = ::sigaction(Signals[i], &ours, &previous_[i]) == 0;
            }
        }
    }
    ~TNamedWindow() {
        Deliver();
        armedFolder.store(-1);
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            if (installed_[i]) {
                ::sigaction(Signals[i], &previous_[i], nullptr);
            }
        }
    }
    TNamedWindow(const TNamedWindow&) = delete;
    TNamedWindow& operator=(const TNamedWindow&) = delete;

    // From now on `name` (in the folder) is removed if a signal ends the process.
    void Arm(const std::string& name) {
        std::memcpy(armedName, name.c_str(), name.size() + 1);
        armedFolder.store(folder_);
        Deliver();
    }

private:
    // Lets the held signals in: a pending one now removes the armed name and ends the process.
    void Deliver() { held_.Restore(); }

    static constexpr int Signals[] = {SIGINT, SIGTERM};
    std::lock_guard<std::mutex> lock_;
    int folder_;
    bool installed_[std::size(Signals)] = {};
    TSignalMask held_; // before the handlers are installed: none runs before Arm
    struct sigaction previous_[std::size(Signals)]{};
};

constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t RandomLetters = 6;

// What every temporary of the target `name` starts with: ".NAME.", the name cut so that
// the pid and the random letters still fit.
std::string TemporaryStem(const std::string& name) {
    return "." + name.substr(0, NAME_MAX - 20) + ".";
}

// ".NAME.PID.XXXXXX" beside the target, as editors name theirs, with the writer's pid, so
// that one a killed writer left is known for a leftover (RemoveLeftovers).
std::string TemporaryName(const std::string& name) {
    unsigned char random[RandomLetters] = {};
    if (::getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) {
        static std::atomic<unsigned> counter{0};
        const unsigned seed = static_cast<unsigned>(::getpid()) * 7919u + counter++;
        std::memcpy(random, &seed, sizeof(seed));
    }
    std::string temporary = TemporaryStem(name) + std::to_string(::getpid()) + ".";
    for (const unsigned char byte : random) {
        temporary += Letters[byte % (sizeof(Letters) - 1)];
    }
    return temporary;
}

// The pid in a temporary name of the target `name`, or 0 when `entry` is not one.
pid_t WriterOf(std::string_view entry, const std::string& name) {
    const std::string stem = TemporaryStem(name);
    if (!entry.starts_with(stem) || entry.size() < stem.size() + 2 + RandomLetters ||
        entry[entry.size() - RandomLetters - 1] != '.') {
        return 0;
    }
    const std::string_view letters = entry.substr(entry.size() - RandomLetters);
    if (letters.find_first_not_of(Letters) != std::string_view::npos) {
        return 0;
    }
    const std::string_view pid =
        entry.substr(stem.size(), entry.size() - RandomLetters - 1 - stem.size());
    return DecimalFrom<pid_t>(pid).value_or(0);
}

// How long a leftover has not been written to before it is removed. The pid decides on
// this machine; the age guards a folder other machines or pid namespaces write to as well
// (a home folder over NFS, a container's bind mount), where a pid that runs nowhere here
// may run there. A writer renames its temporary within moments of its last write.
constexpr time_t LeftoverAge = 60;

// Removes the temporaries a killed writer left beside the target (SIGKILL gives it no
// chance to): only this target's, named by the pattern above, regular files of this
// process's user, whose writer no longer runs and that nobody wrote to for a while.
void RemoveLeftovers(int folder, const std::string& name) {
    const time_t now = ::time(nullptr);
    for (const std::string& entry : FolderEntries(folder)) {
        const pid_t writer = WriterOf(entry, name);
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat status {};
        if (::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
            now - status.st_mtime < LeftoverAge) {
            continue;
        }
        ::unlinkat(folder, entry.c_str(), 0);
    }
}

std::atomic<bool> namedTemporariesOnly{false};
std::atomic<void (*)()> afterNaming{nullptr};

// The content, and for a replaced file the old file's owner (where the process may give it)
// and mode, then fsync: all before the new file takes the target's name.
void Fill(int fd, std::string_view content, const TTarget& target, const std::string& path) {
    if (const int error = WriteAll(fd, content)) {
        Raise(path, error);
    }
    if (target.Kind == TKind::Replace) {
        const struct stat& old = target.Status;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, -1, old.st_gid) != 0) {
            // an ordinary user cannot give a file away; the new file is then the user's own
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            Raise(path, errno);
        }
    }
    if (calls.Fsync(fd) != 0) {
        Raise(path, errno);
    }
}

// An unnamed file (O_TMPFILE) is given a name only once it is whole, so a process killed
// even by SIGKILL while writing leaves nothing. False when the file system cannot do it.
bool ReplaceThroughUnnamed(int folder, const std::string& name, mode_t mode,
                           std::string_view content, const TTarget& target,
                           const std::string& path) {
    if (namedTemporariesOnly.load()) {
        return false;
    }
    TDescriptor file(calls.OpenAt(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file.Get() < 0) {
        return false;
    }
    Fill(file.Get(), content, target, path);
    const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
    TNamedWindow window(folder);
    std::string temporary;
    for (;;) {
        temporary = TemporaryName(name);
        if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            break;
        }
        if (errno == ENOENT) {
            return false; // no /proc to name it through
        }
        if (errno != EEXIST) {
            Raise(path, errno);
        }
    }
    window.Arm(temporary);
    int error = file.Close();
    if (error == 0 && calls.RenameAt(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        Raise(path, error);
    }
    return true;
}

void ReplaceThroughNamed(int folder, const std::string& name, mode_t mode, std::string_view content,
                         const TTarget& target, const std::string& path) {
    TNamedWindow window(folder);
    std::string temporary;
    int fd = -1;
    while (fd < 0) {
        temporary = TemporaryName(name);
        fd = calls.OpenAt(folder, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            Raise(path, errno);
        }
    }
    window.Arm(temporary);
    if (void (*const named)() = afterNaming.load()) {
        named();
    }
    TDescriptor file(fd);
    try {
        Fill(file.Get(), content, target, path);
        if (const int error = file.Close()) {
            Raise(path, error);
        }
        if (calls.RenameAt(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            Raise(path, errno);
        }
    } catch (...) {
        ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
}

void Replace(const TTarget& target, std::string_view content, const std::string& path) {
    const std::string folderPath = FolderOf(target.Path);
    std::vector<std::string> made;
    bool done = false;
    // Folders made for a file that was then not written go again.
    const TScopeGuard removeMade([&] {
        if (!done) {
            for (const std::string& folder : made) {
                ::rmdir(folder.c_str());
            }
        }
    });
    const std::vector<std::string> missing = target.Kind == TKind::Create
                                                 ? MissingFolders(folderPath, path)
                                                 : std::vector<std::string>{};
    // The path has no link on it now: opened so that none swapped in since is followed, and
    // the missing folders made one inside the other from there.
    TDescriptor folder(OpenWithoutLinks(missing.empty() ? folderPath : FolderOf(missing.back()),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        Raise(path, errno);
    }
    for (auto missingFolder = missing.rbegin(); missingFolder != missing.rend(); ++missingFolder) {
        const std::string name = NameOf(*missingFolder);
        if (::mkdirat(folder.Get(), name.c_str(), 0777) == 0) {
            made.insert(made.begin(), *missingFolder);
        } else if (errno != EEXIST) {
            Raise(path, errno);
        }
        TDescriptor inner(
            ::openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() < 0) {
            Raise(path, errno);
        }
        folder = std::move(inner);
    }
    // A new file gets 0666 less the umask (and the folder's default ACL) from the kernel
    // itself; a replaced one starts private and gets the old file's mode once written.
    const mode_t mode = target.Kind == TKind::Create ? 0666 : 0600;
    const std::string name = NameOf(target.Path);
    RemoveLeftovers(folder.Get(), name);
    if (!ReplaceThroughUnnamed(folder.Get(), name, mode, content, target, path)) {
        ReplaceThroughNamed(folder.Get(), name, mode, content, target, path);
    }
    done = true;
}

} // namespace

void ForceNamedTemporaries(bool on, void (*named)()) {
    namedTemporariesOnly.store(on);
    afterNaming.store(on ? named : nullptr);
}

TWriterCalls SystemWriterCalls() {
    return {&SystemOpenAt, &::write, &::fsync, &::renameat};
}

void ReplaceWriterCalls(const TWriterCalls& replacement) {
    calls = replacement;
}

TOutputFile::TOutputFile(std::string path, std::chrono::milliseconds straightDeadline)
    : path_(std::move(path))
    , straightDeadline_(straightDeadline) {
    const TTarget target = Resolve(path_);
    Check(target, path_);
    // A FIFO is opened now and held to the commit: nobody reading it is found out before any
    // work is done, and a reader that is there is not sent an end of file in between.
    if (target.Kind == TKind::Straight && S_ISFIFO(target.Status.st_mode)) {
        bool shared = false;
        fifo_ = OpenStraight(target, path_, shared);
        fifoDevice_ = target.Status.st_dev;
        fifoInode_ = target.Status.st_ino;
    }
}

void TOutputFile::Commit(std::string_view content) {
    if (committed_) {
        throw EInOutError(path_ + " has already been written; a writer writes once.");
    }
    committed_ = true;
    TDescriptor fifo = std::move(fifo_);
    const TTarget target = Resolve(path_);
    if (target.Kind == TKind::Create || target.Kind == TKind::Replace) {
        Replace(target, content, path_);
        return;
    }
    bool shared = false;
    TDescriptor file = fifo.Get() >= 0 && target.Kind == TKind::Straight &&
                               target.Status.st_dev == fifoDevice_ &&
                               target.Status.st_ino == fifoInode_
                           ? std::move(fifo)
                           : OpenStraight(target, path_, shared);
    WriteStraight(std::move(file), shared, content, straightDeadline_, path_);
}

} // namespace sys
