#include "platform/console/PrivateFolder.h"

#include "platform/system/FolderEntries.h"
#include "platform/system/NumberText.h"
#include "platform/system/SmallFile.h"
#include "platform/system/SysUtils.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TextTestRunner {

namespace {

constexpr std::string_view FolderPrefix = "TestProgramConsole-";
// mkdtemp's part of the name.
constexpr std::size_t RandomLength = 6;
// Our folders are flat; deeper than this is not ours to dig through.
constexpr int MostDepth = 16;

// Whose a folder is: the process that made it.
struct TOwner {
    pid_t Pid = 0;
    unsigned long long Start = 0;     // clock ticks after boot
    unsigned long long Namespace = 0; // the pid namespace's inode
};

// Field 22 of /proc/PID/stat, after the command name (which may hold spaces and parentheses,
// so the fields are counted from its last parenthesis).
std::optional<unsigned long long> StartTime(const std::string& process) {
    const std::optional<std::string> stat = sys::ReadProcFile("/proc/" + process + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(start);
        const std::string_view value = rest.substr(0, rest.find_first_of(" \n"));
        if (field == 22) {
            return sys::DecimalFrom<unsigned long long>(value);
        }
        rest.remove_prefix(value.size());
    }
    return std::nullopt;
}

std::optional<unsigned long long> PidNamespace() {
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    const std::string_view text(link, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!text.starts_with("pid:[") || !text.ends_with("]")) {
        return std::nullopt;
    }
    return sys::DecimalFrom<unsigned long long>(text.substr(5, text.size() - 6));
}

std::optional<TOwner> ThisProcess() {
    const std::optional<unsigned long long> start = StartTime("self");
    const std::optional<unsigned long long> space = PidNamespace();
    if (!start || !space) {
        return std::nullopt;
    }
    return TOwner{::getpid(), *start, *space};
}

std::string OwnerPart(const TOwner& owner) {
    return std::string(FolderPrefix) + std::to_string(owner.Pid) + '-' +
           std::to_string(owner.Start) + '-' + std::to_string(owner.Namespace) + '-';
}

// The owner a folder's name gives, only for a name exactly as TPrivateFolder makes them.
std::optional<TOwner> OwnerOf(std::string_view name) {
    if (!name.starts_with(FolderPrefix) || name.size() < FolderPrefix.size() + RandomLength) {
        return std::nullopt;
    }
    const std::string_view random = name.substr(name.size() - RandomLength);
    for (const char c : random) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return std::nullopt;
        }
    }
    std::string_view numbers =
        name.substr(FolderPrefix.size(), name.size() - FolderPrefix.size() - RandomLength);
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        const std::size_t dash = numbers.find('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        part = numbers.substr(0, dash);
        numbers.remove_prefix(dash + 1);
    }
    const auto pid = sys::DecimalFrom<pid_t>(parts[0]);
    const auto start = sys::DecimalFrom<unsigned long long>(parts[1]);
    const auto space = sys::DecimalFrom<unsigned long long>(parts[2]);
    if (!numbers.empty() || !pid || *pid <= 0 || !start || !space) {
        return std::nullopt;
    }
    return TOwner{*pid, *start, *space};
}

// Whether the folder's process still runs: the same id with the same start time. One whose
// start cannot be read but that is there all the same (hidden from us) counts as running.
bool Runs(const TOwner& owner) {
    if (const auto start = StartTime(std::to_string(owner.Pid))) {
        return *start == owner.Start;
    }
    return !(::kill(owner.Pid, 0) != 0 && errno == ESRCH);
}

// Removes what the folder `fd` holds, through descriptors only: a link is removed, never
// followed; a folder on another device (a file system mounted there) is left.
void Empty(int fd, dev_t device, int depth) {
    for (const std::string& name : sys::FolderEntries(fd)) {
        struct stat entry {};
        if (::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(entry.st_mode)) {
            ::unlinkat(fd, name.c_str(), 0);
            continue;
        }
        if (entry.st_dev != device || depth >= MostDepth) {
            continue;
        }
        const int inner =
            ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            continue;
        }
        struct stat opened {};
        if (::fstat(inner, &opened) == 0 && opened.st_dev == entry.st_dev &&
            opened.st_ino == entry.st_ino) {
            Empty(inner, device, depth + 1);
        }
        ::close(inner);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the folder `name` in `base`, the one `seen` describes.
void RemoveFolder(int base, const std::string& name, const struct stat& seen) {
    const int folder =
        ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    struct stat opened {};
    const bool same = ::fstat(folder, &opened) == 0 && opened.st_dev == seen.st_dev &&
                      opened.st_ino == seen.st_ino;
    if (same) {
        Empty(folder, opened.st_dev, 0);
    }
    ::close(folder);
    if (same) {
        ::unlinkat(base, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

std::string PrivateFolderBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

TPrivateFolder::TPrivateFolder(const std::string& base) {
    const auto fail = [&](int error) {
        if (base_ >= 0) {
            ::close(base_);
        }
        throw sys::Exception("Cannot make a private folder in \"" + base +
                             "\" for the pictures: " + std::strerror(error) + ".");
    };
    base_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_ < 0) {
        fail(errno);
    }
    const std::optional<TOwner> owner = ThisProcess();
    const std::string pattern = (base == "/" ? std::string() : base) + "/" +
                                (owner ? OwnerPart(*owner) : std::string(FolderPrefix)) +
                                std::string(RandomLength, 'X');
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes it 0700, whatever the umask.
    if (::mkdtemp(name.data()) == nullptr) {
        fail(errno);
    }
    path_ = name.data();
    name_ = path_.substr(path_.rfind('/') + 1);
    folder_ = ::openat(base_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_ < 0) {
        const int error = errno;
        ::unlinkat(base_, name_.c_str(), AT_REMOVEDIR);
        fail(error);
    }
}

TPrivateFolder::~TPrivateFolder() {
    struct stat itself {};
    if (::fstat(folder_, &itself) == 0) {
        Empty(folder_, itself.st_dev, 0);
    }
    ::close(folder_);
    ::unlinkat(base_, name_.c_str(), AT_REMOVEDIR);
    ::close(base_);
}

void RemoveStalePrivateFolders(const std::string& base) {
    const std::optional<TOwner> self = ThisProcess();
    if (!self) {
        return; // nothing to tell a process's folder by
    }
    const int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    for (const std::string& name : sys::FolderEntries(folder)) {
        const std::optional<TOwner> owner = OwnerOf(name);
        if (!owner || owner->Namespace != self->Namespace || Runs(*owner)) {
            continue;
        }
        struct stat seen {};
        if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(seen.st_mode) && seen.st_uid == ::geteuid() && (seen.st_mode & 07777) == 0700) {
            RemoveFolder(folder, name, seen);
        }
    }
    ::close(folder);
}

TEndingSignalsHeld::TEndingSignalsHeld()
    : held_(SIG_BLOCK, sys::SignalSet({SIGINT, SIGTERM, SIGHUP})) {}

sigset_t TEndingSignalsHeld::Held() const {
    sigset_t held = sys::SignalSet({});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&held_.Previous(), signal) != 1) {
            sigaddset(&held, signal);
        }
    }
    return held;
}

int TEndingSignalsHeld::Take() {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const sigset_t held = Held();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&pending, signal) != 1 || sigismember(&held, signal) != 1) {
            continue;
        }
        const sigset_t only = sys::SignalSet({signal});
        const timespec now{};
        siginfo_t info;
        ::sigtimedwait(&only, &info, &now);
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN) {
            return signal;
        }
        // Held signals queue even when ignored (nohup): dropped, as it would have been.
    }
    return 0;
}

int TEndingSignalsHeld::Let(const std::function<void()>& work) {
    if (const int signal = Take()) {
        return signal;
    }
    work();
    return 0;
}

void EndBySignalsDefault(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    const sys::TSignalMask let(SIG_UNBLOCK, sys::SignalSet({signal}));
    ::raise(signal);
    ::_exit(128 + signal); // not reached: the signal has ended the process
}

namespace {

// Ends the process by `signal`, taken already, on this thread: the handler in place runs
// first, if any; one that returns leaves it to the default action.
[[noreturn]] void EndByTakenSignal(int signal) {
    {
        const sys::TSignalMask let(SIG_UNBLOCK, sys::SignalSet({signal}));
        ::raise(signal);
    }
    EndBySignalsDefault(signal);
}

} // namespace

TEndingSignalsWatch::TEndingSignalsWatch(TEndingSignalsHeld& held, std::function<void()> before)
    : held_(held)
    , before_(std::move(before)) {
    const sigset_t watched = held_.Held();
    signals_ = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    int error = signals_ < 0 ? errno : 0;
    if (error == 0) {
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        error = stop_ < 0 ? errno : 0;
    }
    if (error == 0) {
        // Every signal blocked on the thread: the others go to the threads they went to
        // before. A small stack: the folder's removal is all it does.
        const sys::TSignalMask none(SIG_SETMASK, sys::AllSignals());
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        ::pthread_attr_setstacksize(&attributes, 256 * 1024);
        error = ::pthread_create(&thread_, &attributes, &TEndingSignalsWatch::Watch, this);
        ::pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        for (const int fd : {signals_, stop_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw sys::Exception(std::string("Cannot watch for the signals that end the run: ") +
                             std::strerror(error) + ".");
    }
}

TEndingSignalsWatch::~TEndingSignalsWatch() {
    const std::uint64_t one = 1;
    while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // A signal being handled meanwhile ends the process before this returns.
    ::pthread_join(thread_, nullptr);
    ::close(stop_);
    ::close(signals_);
}

void* TEndingSignalsWatch::Watch(void* self) {
    TEndingSignalsWatch& watch = *static_cast<TEndingSignalsWatch*>(self);
    for (;;) {
        pollfd waits[] = {{watch.signals_, POLLIN, 0}, {watch.stop_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return nullptr; // the signals then wait for the hold's end
        }
        if (waits[1].revents != 0 || (waits[0].revents & (POLLERR | POLLNVAL)) != 0) {
            return nullptr;
        }
        // Readable while one is pending, which Take takes (or drops, ignored).
        if (const int signal = watch.held_.Take()) {
            if (watch.before_) {
                watch.before_();
            }
            EndByTakenSignal(signal);
        }
    }
}

} // namespace TextTestRunner
