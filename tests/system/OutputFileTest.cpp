// The one file writer on real files in a private folder: regular files replaced whole with
// their mode (and owner) kept, links followed and kept, devices, FIFOs, sockets and open
// descriptors written straight through, missing folders made, nothing left by a writer that
// never commits or a process ended by a signal, and the umask never touched.

#include "platform/system/OutputFile.h"
#include "platform/system/OutputFileSeam.h"
#include "tests/common/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sys::EInOutError;
using sys::TOutputFile;

// Serves as user id and as group id alike, in the chown below and when a child process gives up
// root.
constexpr uid_t Nobody = 65534;

// The mode is set by chmod after writing because the umask would filter a mode given at creation,
// and because a mode such as 0444 must not get in the way of the write. The stream is a temporary,
// so it is closed before chmod runs.
void WriteFile(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Uses lstat so that a link is reported as a link, not as its target; the tests that ask whether
// an entry kept its type depend on that. After a failed call the zeroed struct is returned and the
// failure is recorded.
struct stat Lstat(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

mode_t ModeOf(const fs::path& path) {
    // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the
    // file type, so the result compares directly with values such as 0640.
    return Lstat(path).st_mode & 07777;
}

// What /proc says the umask is, read without changing it.
std::string UmaskNow() {
    // The umask call can report the mask just by setting another, which would disturb the very
    // thing being watched. The whole line is returned, since callers merely compare one reading
    // with another.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            return line;
        }
    }
    return "none";
}

// Writing takes two steps: the constructor takes the path and can already refuse it, and Commit
// puts the content in place. Tests of refused or abandoned writers therefore use TOutputFile
// directly.
void Write(const std::string& path, const std::string& content) {
    TOutputFile file(path);
    file.Commit(content);
}

// Content big enough that a pipe or socket buffer cannot take it at once.
std::string Big(std::size_t size = 1 << 20) {
    // The default of 1 << 20 is 1 MiB. A letter every 64 bytes runs from a to z and starts over
    // after 26 * 64 = 1664 bytes, so blocks received in the wrong order can be told from the
    // original, which a run of x alone would hide.
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 64) {
        text[i] = static_cast<char>('a' + (i / 64) % 26);
    }
    return text;
}

// Everything the read end of a FIFO gets until its writer closes, read on a thread of its
// own (opened non-blocking, so that the writer finds a reader; reading blocks).
std::thread ReadAllOf(int readEnd, std::string& received) {
    return std::thread([readEnd, &received] {
        ::fcntl(readEnd, F_SETFL, 0);
        char buffer[65536];
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof(buffer))) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(readEnd);
    });
}

// Sets the umask for one scope. The mask belongs to the whole process, threads included, so the
// destructor puts the old one back even when a failed ASSERT leaves the test early.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask)
        : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this must be a modifiable
        // array and not a pointer to a literal. It creates the folder with mode 0700, hence the
        // chmod that follows.
        char name[] = "/tmp/output-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
        // Open to all, so that a step run as nobody can write here.
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Every entry below the folder, hidden ones included, relative to it.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        AddEntries(folder, names);
        return names;
    }
    // Links are listed, never followed (some lead nowhere or in circles).
    void AddEntries(const fs::path& below, std::set<std::string>& names) const {
        for (const auto& entry : fs::directory_iterator(below)) {
            // A subfolder is entered under its own name as well as through its content, so an
            // empty folder left behind shows up too.
            names.insert(entry.path().lexically_relative(folder).string());
            if (fs::is_directory(fs::symlink_status(entry.path()))) {
                AddEntries(entry.path(), names);
            }
        }
    }
    std::string In(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

// Runs `steps` in a child process as an ordinary user (nobody, when the tests run as root):
// the checks whose outcome root's privileges would change.
void AsOrdinaryUser(const std::function<void()>& steps) {
    // The steps run in a forked child because a process that has given up root for good cannot
    // take it back. Failures recorded there stay in the child's memory, so the exit status carries
    // them over: 0 for success, 1 for a failed check, 3 when the change of user did not work.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups go first and the user id last, because once the user id is no longer root the
        // process may not change its groups. A process that is not root keeps its own identity.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
             ::setresuid(Nobody, Nobody, Nobody) != 0)) {
            ::_exit(3);
        }
        // The child must leave through _exit right after the steps: returning would carry on with
        // the parent's test and its TearDown, which deletes the folder both share.
        steps();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a check failed as an ordinary user (output above)";
}

TEST_F(OutputFile, ANewFileGetsTheUsualModeAndTheUmaskStaysUntouched) {
    const struct {
        mode_t Umask;
        mode_t Mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    // The expected mode is 0666 without the umask bits: 0666 & ~022 = 0644. The file name holds
    // the mask in decimal, so 022 gives report-18.xml and each case creates a new file.
    for (const auto& c : cases) {
        const UmaskScope mask(c.Umask);
        const std::string before = UmaskNow();
        const std::string path = In("report-" + std::to_string(c.Umask) + ".xml");
        Write(path, "<testsuites/>\n");
        EXPECT_EQ(ModeOf(path), c.Mode) << "under umask 0" << std::oct << c.Umask;
        EXPECT_EQ(ReadFile(path), "<testsuites/>\n");
        EXPECT_EQ(UmaskNow(), before);
    }
}

// The old writer learnt the umask by setting it to 0 for a moment: a thread creating a file
// then made it writable by all. A second thread watches for any such moment.
TEST_F(OutputFile, TheUmaskIsNeverChangedEvenForAMoment) {
    const UmaskScope mask(022);
    const std::string expected = UmaskNow();
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread watcher([&] {
        // The watcher samples, so a short change could slip between two readings; the 300 writes
        // below give it many chances. It ends when done is set, which therefore has to happen
        // before the join.
        while (!done) {
            changes += UmaskNow() != expected;
        }
    });
    for (int i = 0; i < 300; ++i) {
        Write(In("report.xml"), "<testsuites/>\n");
    }
    done = true;
    watcher.join();
    EXPECT_EQ(changes, 0);
}

TEST_F(OutputFile, AReplacedFileIsANewFileWithTheOldModeAndNothingElseIsLeft) {
    const UmaskScope mask(022);
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        const std::string path = In("report.xml");
        WriteFile(path, "old content, longer than the new", mode);
        const ino_t old = Lstat(path).st_ino;
        // Without root, a mode lacking the owner's write bit, here 0444, must make the writer
        // refuse. Root passes permission checks, so for root the same mode goes on to the
        // replacement below and has to be kept.
        if (::geteuid() != 0 && (mode & 0200) == 0) {
            EXPECT_THROW(Write(path, "new"), EInOutError) << "a read-only file stays unwritten";
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            fs::remove(path);
            continue;
        }
        Write(path, "new");
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
        // A new file that exists beside the old one until it takes over the name cannot have the
        // same inode number, so equal numbers would mean that the old file was overwritten.
        EXPECT_NE(Lstat(path).st_ino, old) << "replaced, not rewritten in place";
        EXPECT_EQ(Entries(), std::set<std::string>{"report.xml"});
        fs::remove(path);
    }
}

TEST_F(OutputFile, AReplacedFileKeepsItsOwnerWhenRootWritesIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const std::string path = In("report.xml");
    WriteFile(path, "old", 0640);
    // A file newly created by root belongs to root, so finding these ids after the write shows
    // that the owner and group were carried over.
    ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    Write(path, "new");
    EXPECT_EQ(Lstat(path).st_uid, Nobody);
    EXPECT_EQ(Lstat(path).st_gid, Nobody);
    EXPECT_EQ(ModeOf(path), 0640u);
}

// An ordinary user may give a file to another group of theirs: a replaced file of that group
// stays in it, not in the user's own group.
TEST_F(OutputFile, AReplacedFileKeepsTheGroupAnOrdinaryUserMayGiveIt) {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    const auto other = std::find_if(groups, groups + std::max(count, 0),
                                    [](gid_t group) { return group != ::getegid(); });
    if (::geteuid() == 0 || other == groups + std::max(count, 0)) {
        GTEST_SKIP() << "needs an ordinary user in a second group (root's case is tested above)";
    }
    const std::string path = In("report.xml");
    WriteFile(path, "old", 0640);
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *other), 0);
    Write(path, "new");
    EXPECT_EQ(Lstat(path).st_gid, *other);
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST_F(OutputFile, AnOrdinaryUserReplacesWhatItMayAndIsRefusedTheRest) {
    const std::string shared = In("shared.xml"); // another user's file that all may write
    WriteFile(shared, "old", 0666);
    const fs::path closed = folder / "closed"; // a folder the user may not add to
    fs::create_directory(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    const std::string readOnly = In("read-only.xml");
    WriteFile(readOnly, "old", 0444);
    // Read before the fork, since inside the child geteuid no longer tells who made the files.
    const bool root = ::geteuid() == 0;
    AsOrdinaryUser([&] {
        Write(shared, "new");
        EXPECT_EQ(ReadFile(shared), "new");
        EXPECT_EQ(ModeOf(shared), 0666u);
        // The folder is open to all, so the user can put a new file in place of the shared one.
        // That file belongs to the user, as handing it to the former owner takes root.
        EXPECT_EQ(Lstat(shared).st_uid, ::geteuid()) << "the user cannot give the file away";
        // When the tests run without root, the user owns the closed folder and its mode 0755 lets
        // the owner add files, so a refusal can be expected just when root made it.
        if (root) { // as its owner, root, made them
            EXPECT_THROW(TOutputFile((closed / "report.xml").string()), EInOutError);
            EXPECT_THROW(TOutputFile((closed / "new" / "report.xml").string()), EInOutError);
        }
        // The braces matter: TOutputFile(readOnly); as a statement would declare a new variable
        // called readOnly instead of building a writer for that path.
        EXPECT_THROW(TOutputFile{readOnly}, EInOutError);
    });
    EXPECT_EQ(ReadFile(readOnly), "old");
    EXPECT_TRUE(fs::is_empty(closed));
}

TEST_F(OutputFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    const struct {
        const char* Name;
        // A leading @ stands for the test folder, whose name is known just at run time. In the
        // chain, ../real.xml is resolved from sub, where that link lies, and so leads back to
        // real.xml in the test folder.
        std::vector<std::pair<std::string, std::string>> Links; // name -> what it points to
        std::string Target;                                     // relative to the folder
        bool TargetExists;
    } cases[] = {
        {"relative", {{"report.xml", "real.xml"}}, "real.xml", true},
        {"absolute", {{"report.xml", "@/real.xml"}}, "real.xml", true},
        {"chain",
         {{"report.xml", "one.xml"}, {"one.xml", "sub/two.xml"}, {"sub/two.xml", "../real.xml"}},
         "real.xml",
         true},
        {"to a file not made yet", {{"report.xml", "real.xml"}}, "real.xml", false},
        {"to a missing folder", {{"report.xml", "out/deep/real.xml"}}, "out/deep/real.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::create_directory(folder / "sub");
        for (const auto& [name, to] : c.Links) {
            const std::string where = to.starts_with('@') ? (folder.string() + to.substr(1)) : to;
            fs::create_symlink(where, folder / name);
        }
        if (c.TargetExists) {
            // Mode 0600 differs from what a new file gets under a usual umask such as 022, so
            // finding it afterwards shows that the mode came from the old target.
            WriteFile(folder / c.Target, "old", 0600);
        }
        Write(In("report.xml"), "new");
        EXPECT_EQ(ReadFile(folder / c.Target), "new");
        EXPECT_TRUE(S_ISREG(Lstat(folder / c.Target).st_mode));
        for (const auto& [name, to] : c.Links) {
            EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
        }
        if (c.TargetExists) {
            EXPECT_EQ(ModeOf(folder / c.Target), 0600u);
        }
        for (const std::string& entry : Entries()) {
            EXPECT_FALSE(fs::path(entry).filename().string().starts_with('.')) << entry;
        }
        // The cases reuse names such as report.xml, and create_symlink fails on a name that
        // exists, so the folder is emptied after each case.
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove_all(entry.path());
        }
    }
}

TEST_F(OutputFile, ADeviceIsWrittenStraightThroughAndStaysADevice) {
    // A copy of /dev/null in the private folder, so that a faulty writer replaces that.
    std::string device = "/dev/null";
    // Making a device node takes root. Other users write to the real /dev/null, which they have no
    // right to replace. Major 1, minor 3 is the number of the null device on Linux.
    if (::geteuid() == 0) {
        device = In("null");
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    const struct stat before = Lstat(device);
    Write(device, Big());
    const struct stat after = Lstat(device);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    // st_rdev says which device the node stands for, so together with the inode it shows that the
    // node is still the same one and still leads to the same driver.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (::geteuid() == 0) {
        EXPECT_EQ(Entries(), std::set<std::string>{"null"});
        fs::create_symlink(device, folder / "link");
        Write(In("link"), "through a link");
        EXPECT_TRUE(fs::is_symlink(folder / "link"));
        EXPECT_TRUE(S_ISCHR(Lstat(device).st_mode));
    }
}

// The flags /proc reports for this process's descriptor that names `path` for writing.
std::string FlagsOfWriterNow(const fs::path& path) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor can be closed between the listing and this call. The overload with an error
        // code then yields an empty path, which matches nothing, instead of throwing.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == path) {
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            for (std::string line; std::getline(info, line);) {
                // The flags are printed in octal, hence base 8. The test's reader holds the same
                // path open in this process, and the access mode O_WRONLY tells the writer's
                // descriptor from it.
                if (line.starts_with("flags:") &&
                    (std::stoul(line.substr(6), nullptr, 8) & O_ACCMODE) == O_WRONLY) {
                    return line.substr(6);
                }
            }
        }
    }
    return "";
}

// The reader is there first (a FIFO nobody reads is refused, below); it opens without
// waiting for a writer and reads once the writer holds its end.
TEST_F(OutputFile, AFifoIsWrittenThroughToItsReaderOnADescriptorClosedOnExec) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string content = Big();
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    TOutputFile file(fifo.string());
    const std::string flags = FlagsOfWriterNow(fifo);
    std::string received;
    std::thread reader = ReadAllOf(readEnd, received);
    file.Commit(content);
    reader.join();
    EXPECT_TRUE(received == content) << received.size() << " of " << content.size() << " bytes";
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
    EXPECT_EQ(Entries(), std::set<std::string>{"fifo"});
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u) << flags;
}

TEST_F(OutputFile, AReaderThatGoesAwayIsAnErrorNotTheEndOfTheProcess) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    TOutputFile file(fifo.string());
    ::close(readEnd);
    try {
        file.Commit(Big());
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find(fifo.string()), std::string::npos);
    }
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE left waiting";
}

// A SIGPIPE the program holds back and has pending before the write is the program's own: the
// writer takes away only the one its own write raised.
TEST_F(OutputFile, ASigpipePendingBeforeTheWriteIsLeftPending) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before), 0);
    ASSERT_EQ(::raise(SIGPIPE), 0);
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    TOutputFile file(fifo.string());
    ::close(readEnd);
    EXPECT_THROW(file.Commit(Big()), EInOutError);
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_TRUE(sigismember(&pending, SIGPIPE)) << "the program's own SIGPIPE was taken away";
    const timespec now{};
    ::sigtimedwait(&pipeSignal, nullptr, &now);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Opening a FIFO nobody reads would wait for a reader for ever: refused at once instead,
// when the path is checked and when it became one since.
TEST_F(OutputFile, AFifoNobodyReadsIsOneSentenceAtTheCheckAndAtTheCommit) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", In("link").c_str()), 0);
    const std::string said = "nobody reads FIFO " + fifo.string() + "; start its reader first";
    for (const std::string& path : {fifo.string(), In("link")}) {
        try {
            const TOutputFile file(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const EInOutError& error) {
            EXPECT_EQ(std::string(error.what()).find("Cannot write " + path + ": " + said), 0u)
                << error.what();
        }
    }
    TOutputFile later(In("later.xml"));
    ASSERT_EQ(::mkfifo(In("later.xml").c_str(), 0600), 0);
    try {
        later.Commit("report");
        ADD_FAILURE() << "written";
    } catch (const EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find("nobody reads FIFO " + In("later.xml")),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"fifo", "later.xml", "link"}));
}

// With a deadline, a reader that takes nothing fails the write once the deadline passes
// without a byte written, on a FIFO the writer opens and on a descriptor it shares with its
// holder (whose flags stay as they were); a reader that reads gets everything.
TEST_F(OutputFile, AStraightWriteWithADeadlineEndsWhenTheReaderTakesNothing) {
    const std::string content = Big(4 << 20); // far more than a pipe holds
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int idle = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(idle, 0);
    try {
        TOutputFile(fifo.string(), std::chrono::milliseconds(100)).Commit(content);
        ADD_FAILURE() << "written";
    } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write " + fifo.string() +
                      ": nothing could be written to it for 100 ms, as its reader is not "
                      "reading; the rest was not written.");
    }
    ::close(idle);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const std::string shared = "/proc/self/fd/" + std::to_string(pipe[1]);
    EXPECT_THROW(TOutputFile(shared, std::chrono::seconds(1)).Commit(content), EInOutError);
    EXPECT_EQ(::fcntl(pipe[1], F_GETFL) & O_NONBLOCK, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);

    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    TOutputFile file(fifo.string(), std::chrono::seconds(30));
    std::string received;
    std::thread reader = ReadAllOf(readEnd, received);
    file.Commit(content);
    reader.join();
    EXPECT_TRUE(received == content) << received.size() << " of " << content.size() << " bytes";
}

TEST_F(OutputFile, ASocketIsWrittenThroughToItsListener) {
    const fs::path path = folder / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Listening starts before the writer does, so its connection is queued even if the thread has
    // not reached accept yet.
    ASSERT_EQ(::listen(listener, 1), 0);
    const std::string content = Big();
    std::string received;
    std::thread reader([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    });
    // A socket in the file system cannot be opened like a file; the writer has to connect to it,
    // and the listener sees the end of the content when that connection closes.
    Write(path.string(), content);
    reader.join();
    ::close(listener);
    EXPECT_TRUE(received == content) << received.size() << " of " << content.size() << " bytes";
    EXPECT_TRUE(S_ISSOCK(Lstat(path).st_mode));
}

// A socket of another kind than a stream (a logger's datagram socket) is connected to as it
// is: the report arrives, here small enough for one datagram.
TEST_F(OutputFile, ADatagramSocketGetsTheReport) {
    const fs::path path = folder / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    Write(path.string(), "<testsuites/>\n");
    char buffer[256] = {};
    const ssize_t received = ::recv(listener, buffer, sizeof(buffer) - 1, MSG_DONTWAIT);
    ::close(listener);
    EXPECT_EQ(std::string(buffer, received > 0 ? static_cast<std::size_t>(received) : 0),
              "<testsuites/>\n");
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name a descriptor already open: the report goes
// after what was written through it (the console lines), and the file stays the same file.
TEST_F(OutputFile, ADescriptorNamedInProcIsWrittenAfterWhatItHolds) {
    const fs::path out = folder / "console.txt";
    // There is no O_APPEND, so the position kept with this open file decides where text lands.
    // Opening the path anew would start at 0 and write over "line".
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const ino_t inode = Lstat(out).st_ino;
    for (const std::string& name :
         {"/proc/self/fd/" + std::to_string(fd), "/dev/fd/" + std::to_string(fd)}) {
        ASSERT_EQ(::write(fd, "line\n", 5), 5);
        Write(name, "<report/>\n");
    }
    // Lands after the second report just if the writer moved the same file position that fd uses,
    // and left fd open.
    ASSERT_EQ(::write(fd, "end\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(ReadFile(out), "line\n<report/>\nline\n<report/>\nend\n");
    EXPECT_EQ(Lstat(out).st_ino, inode);
    EXPECT_EQ(Entries(), std::set<std::string>{"console.txt"});

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Write("/proc/self/fd/" + std::to_string(ends[1]), "through a pipe");
    // F_GETFD fails on a closed descriptor, so this catches a writer that closes the caller's
    // descriptor along with its own.
    EXPECT_GE(::fcntl(ends[1], F_GETFD), 0) << "the descriptor itself stays open";
    ::close(ends[1]);
    char buffer[64] = {};
    // "through a pipe" has 14 bytes. The write end is closed by now, so if nothing had been
    // written this would return 0 instead of waiting.
    EXPECT_EQ(::read(ends[0], buffer, sizeof(buffer)), 14);
    EXPECT_EQ(std::string(buffer), "through a pipe");
    ::close(ends[0]);
}

// A descriptor its holder left non-blocking (some CI wrappers leave standard output so) is
// written whole, waited on while full, and left as it was: a report larger than the pipe
// is no "Resource temporarily unavailable".
TEST_F(OutputFile, AnOwnNonBlockingDescriptorIsWrittenWholeAndLeftNonBlocking) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string content = Big();
    std::string received;
    std::thread reader = ReadAllOf(ends[0], received);
    // The writer's own end stays open here: the reader sees its end only once it is closed.
    Write("/proc/self/fd/" + std::to_string(ends[1]), content);
    EXPECT_NE(::fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0);
    ::close(ends[1]);
    reader.join();
    EXPECT_TRUE(received == content) << received.size() << " of " << content.size() << " bytes";
}

TEST_F(OutputFile, MissingFoldersAreMadeWithTheUsualMode) {
    const UmaskScope mask(022);
    Write(In("reports/nightly/x86/TestProgram.xml"), "<testsuites/>\n");
    EXPECT_EQ(ReadFile(folder / "reports/nightly/x86/TestProgram.xml"), "<testsuites/>\n");
    for (const char* made : {"reports", "reports/nightly", "reports/nightly/x86"}) {
        // 0777 & ~022 = 0755, checked on the intermediate folders as well as on the last.
        EXPECT_EQ(ModeOf(folder / made), 0755u) << made;
    }
}

TEST_F(OutputFile, AWriterAbandonedBeforeItCommitsLeavesNothing) {
    WriteFile(folder / "old.xml", "old", 0600);
    fs::create_symlink("old.xml", folder / "link.xml");
    const ino_t inode = Lstat(folder / "old.xml").st_ino;
    const std::set<std::string> before = Entries();
    // Covers a new file, a new file in missing folders, an existing file and a link to one. The
    // inner block destroys the writer before the entries are compared, so folders made on the way
    // must be gone by then too.
    for (const char* name : {"new.xml", "missing/folders/new.xml", "old.xml", "link.xml"}) {
        { const TOutputFile abandoned(In(name)); }
        EXPECT_EQ(Entries(), before) << name;
    }
    EXPECT_EQ(ReadFile(folder / "old.xml"), "old");
    EXPECT_EQ(Lstat(folder / "old.xml").st_ino, inode);
}

TEST_F(OutputFile, APathThatCannotBeWrittenIsOneSentenceAndLeavesNothing) {
    WriteFile(folder / "file", "x", 0600);
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    fs::create_symlink("nowhere", folder / "dangling");
    const std::set<std::string> before = Entries();
    for (const std::string& path :
         {In(""), folder.string(), In("file/report.xml"), In("file/deeper/report.xml"),
          In("loop-a"), In("dangling/report.xml"), In("nothere/../elsewhere/report.xml"),
          std::string("")}) {
        SCOPED_TRACE(path);
        try {
            TOutputFile file(path);
            ADD_FAILURE() << "passed the check, which is to find out before any work is done";
            file.Commit("never");
        } catch (const EInOutError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_TRUE(message.ends_with('.')) << message;
        }
        EXPECT_EQ(Entries(), before);
    }
}

TEST_F(OutputFile, AFailedWriteIsReportedAndAWriterWritesOnce) {
    try {
        // On Linux /dev/full opens normally but answers each write with a "no space left" error,
        // so the failure comes from writing and not from opening.
        Write("/dev/full", "more than nothing");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find("/dev/full: "), std::string::npos) << error.what();
    }
    TOutputFile file(In("report.xml"));
    file.Commit("first");
    // A writer is used up after one Commit; the second throws and must leave the first content in
    // place.
    EXPECT_THROW(file.Commit("second"), EInOutError);
    EXPECT_EQ(ReadFile(folder / "report.xml"), "first");
}

// A process ended by SIGINT or SIGTERM at any moment of its writing ends by that signal and
// leaves the report whole or not at all, never a temporary file. The child writes over and
// over, so a signal at a random time lands in any step of a write; a small file keeps each
// write's fsync short on a busy disk (the signal waits for the one in flight).
TEST_F(OutputFile, ASignalDuringWritingLeavesNoTemporaryFile) {
    const std::string content = Big(256 << 10);
    std::mt19937 random(20261214);
    for (const int signal : {SIGINT, SIGTERM}) {
        for (int round = 0; round < 4; ++round) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Whatever this test program inherited, the signal must be able to end it.
                std::signal(signal, SIG_DFL);
                for (;;) {
                    Write(In("report.xml"), content);
                }
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            const std::set<std::string> entries = Entries();
            EXPECT_TRUE(entries.empty() || entries == std::set<std::string>{"report.xml"})
                << *entries.begin();
            if (entries.contains("report.xml")) {
                EXPECT_EQ(fs::file_size(folder / "report.xml"), content.size());
                fs::remove(folder / "report.xml");
            }
        }
    }
}

// Where the file system has no unnamed temporary files, the writer names one beside the
// target, and a writer killed before its rename leaves it there. The next write to that
// target removes it, and only what is surely such a leftover: this target's name, a writer
// that no longer runs, this user's regular file, not written to for a while.
TEST_F(OutputFile, AKilledWritersTemporaryIsRemovedAtTheNextWrite) {
    Write(In("report.xml"), "old");
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        sys::ForceNamedTemporaries(true, [] { ::raise(SIGKILL); });
        Write(In("report.xml"), "new");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::set<std::string> entries = Entries();
    entries.erase("report.xml");
    ASSERT_EQ(entries.size(), 1u);
    const std::string leftover = *entries.begin();
    const std::string stem = ".report.xml." + std::to_string(killed) + ".";
    ASSERT_EQ(leftover.rfind(stem, 0), 0u) << leftover;
    ASSERT_EQ(leftover.size(), stem.size() + 6) << leftover;
    EXPECT_EQ(ReadFile(folder / "report.xml"), "old");

    const std::string dead = std::to_string(killed);
    const auto make = [&](const std::string& name) {
        WriteFile(folder / name, "x", 0600);
    };
    make(".report.xml." + dead + ".fresh1");  // written to just now
    make(".report.xml.1.Abcdef");             // its writer runs (pid 1 always does)
    make(".other.xml." + dead + ".Abcdef");   // another target's
    make(".report.xml." + dead + ".Abcde");   // not the pattern
    make(".report.xml." + dead + ".Abcdef~"); // nor this
    ASSERT_EQ(::mkdir(In(".report.xml." + dead + ".Folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("report.xml", In(".report.xml." + dead + ".Linked").c_str()), 0);
    std::set<std::string> kept = Entries();
    if (::geteuid() == 0) {
        make(".report.xml." + dead + ".Nobody"); // another user's
        ASSERT_EQ(::chown(In(".report.xml." + dead + ".Nobody").c_str(), Nobody, Nobody), 0);
        kept.insert(".report.xml." + dead + ".Nobody");
    }
    kept.erase(leftover);
    // Older than the writer's last write by far, but for the fresh one.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const std::string& name : Entries()) {
        if (name != ".report.xml." + dead + ".fresh1") {
            ASSERT_EQ(::utimensat(AT_FDCWD, In(name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
        }
    }

    sys::ForceNamedTemporaries(true);
    Write(In("report.xml"), "newer");
    sys::ForceNamedTemporaries(false);
    EXPECT_EQ(ReadFile(folder / "report.xml"), "newer");
    EXPECT_EQ(Entries(), kept);
}

// --- Faults brought about through the writer's system calls (OutputFileSeam.h) -----------

// The writer's calls as a test replaced them, put back when the test ends; what the
// replacements saw, in order.
class TInjectedCalls {
public:
    explicit TInjectedCalls(const sys::TWriterCalls& calls) { sys::ReplaceWriterCalls(calls); }
    ~TInjectedCalls() {
        sys::ReplaceWriterCalls(sys::SystemWriterCalls());
        sys::ForceNamedTemporaries(false);
        Steps().clear();
    }
    TInjectedCalls(const TInjectedCalls&) = delete;
    TInjectedCalls& operator=(const TInjectedCalls&) = delete;

    static std::vector<std::string>& Steps() {
        static std::vector<std::string> steps;
        return steps;
    }
    static sys::TWriterCalls System() { return sys::SystemWriterCalls(); }
};

// The steps of a commit as the replaced calls saw them: "open", "write N" (the descriptor),
// "fsync N", "rename".
sys::TWriterCalls Logging() {
    sys::TWriterCalls calls = sys::SystemWriterCalls();
    calls.OpenAt = [](int folder, const char* name, int flags, mode_t mode) {
        const int fd = TInjectedCalls::System().OpenAt(folder, name, flags, mode);
        TInjectedCalls::Steps().push_back("open " + std::to_string(fd));
        return fd;
    };
    calls.Write = [](int fd, const void* data, std::size_t size) {
        TInjectedCalls::Steps().push_back("write " + std::to_string(fd));
        return TInjectedCalls::System().Write(fd, data, size);
    };
    calls.Fsync = [](int fd) {
        TInjectedCalls::Steps().push_back("fsync " + std::to_string(fd));
        return TInjectedCalls::System().Fsync(fd);
    };
    calls.RenameAt = [](int from, const char* old, int to, const char* name) {
        TInjectedCalls::Steps().push_back("rename");
        return TInjectedCalls::System().RenameAt(from, old, to, name);
    };
    return calls;
}

// Both ways a file is replaced: through an unnamed temporary, and through a named one.
const struct {
    const char* Name;
    bool Named;
} WaysToReplace[] = {{"unnamed temporary", false}, {"named temporary", true}};

// A file that is written and then renamed over the old one must be on the disk first, or a
// crash after the rename leaves an empty report where the old one was whole.
TEST_F(OutputFile, AFileIsFlushedToTheDiskBeforeItTakesItsName) {
    for (const auto& way : WaysToReplace) {
        SCOPED_TRACE(way.Name);
        WriteFile(folder / "report.xml", "old", 0644);
        const TInjectedCalls injected(Logging());
        sys::ForceNamedTemporaries(way.Named);
        Write(In("report.xml"), Big(200000));
        EXPECT_EQ(ReadFile(folder / "report.xml"), Big(200000));
        const std::vector<std::string>& steps = TInjectedCalls::Steps();
        const auto opened = std::find_if(steps.begin(), steps.end(), [](const std::string& step) {
            return step.starts_with("open ") && step != "open -1";
        });
        ASSERT_NE(opened, steps.end()) << "no temporary was opened";
        const std::string fd = opened->substr(5);
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps.back(), "rename");
        EXPECT_EQ(steps[steps.size() - 2], "fsync " + fd);
        EXPECT_EQ(steps[steps.size() - 3], "write " + fd) << "fsync after the last write";
    }
}

// What the writer's open descriptor of its temporary file is to a program started meanwhile
// (the window starts editors and the console program): "inherited" or "not inherited".
std::string& TemporarySeenByAChild() {
    static std::string seen;
    return seen;
}

TEST_F(OutputFile, ATemporaryFileIsNotInheritedByAChild) {
    for (const auto& way : WaysToReplace) {
        SCOPED_TRACE(way.Name);
        sys::TWriterCalls calls = sys::SystemWriterCalls();
        calls.OpenAt = [](int folder, const char* name, int flags, mode_t mode) {
            const int fd = TInjectedCalls::System().OpenAt(folder, name, flags, mode);
            if (fd >= 0) {
                const std::string probe = "[ -e /dev/fd/" + std::to_string(fd) + " ]";
                TemporarySeenByAChild() =
                    std::system(probe.c_str()) == 0 ? "inherited" : "not inherited";
            }
            return fd;
        };
        const TInjectedCalls injected(calls);
        sys::ForceNamedTemporaries(way.Named);
        TemporarySeenByAChild().clear();
        Write(In("report.xml"), "new");
        EXPECT_EQ(TemporarySeenByAChild(), "not inherited");
        EXPECT_EQ(ReadFile(folder / "report.xml"), "new");
    }
}

// A step of the commit that fails: its call gives EIO.
enum class TFailing { Open, Write, Fsync, Rename };

sys::TWriterCalls FailingAt(TFailing step) {
    sys::TWriterCalls calls = sys::SystemWriterCalls();
    switch (step) {
    case TFailing::Open:
        calls.OpenAt = [](int, const char*, int, mode_t) {
            errno = EIO;
            return -1;
        };
        break;
    case TFailing::Write:
        calls.Write = [](int, const void*, std::size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        break;
    case TFailing::Fsync:
        calls.Fsync = [](int) {
            errno = EIO;
            return -1;
        };
        break;
    case TFailing::Rename:
        calls.RenameAt = [](int, const char*, int, const char*) {
            errno = EIO;
            return -1;
        };
        break;
    }
    return calls;
}

// A commit that fails at any step says so in one sentence and leaves the path as it was:
// the old file whole, no temporary, and none of the folders it made for a new one.
TEST_F(OutputFile, ACommitThatFailsAtAnyStepLeavesThePathAsItWas) {
    const struct {
        const char* Name;
        TFailing Step;
    } steps[] = {{"open", TFailing::Open},
                 {"write", TFailing::Write},
                 {"fsync", TFailing::Fsync},
                 {"rename", TFailing::Rename}};
    for (const auto& way : WaysToReplace) {
        for (const auto& step : steps) {
            for (const char* target : {"old.xml", "made/for/it/new.xml"}) {
                SCOPED_TRACE(std::string(way.Name) + ", failing " + step.Name + ", " + target);
                WriteFile(folder / "old.xml", "old", 0640);
                const std::set<std::string> before = Entries();
                const TInjectedCalls injected(FailingAt(step.Step));
                sys::ForceNamedTemporaries(way.Named);
                try {
                    Write(In(target), "new");
                    ADD_FAILURE() << "no error";
                } catch (const EInOutError& error) {
                    EXPECT_EQ(std::string(error.what()).find("Cannot write " + In(target) + ": "),
                              0u)
                        << error.what();
                    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
                }
                EXPECT_EQ(Entries(), before);
                EXPECT_EQ(ReadFile(folder / "old.xml"), "old");
                EXPECT_EQ(ModeOf(folder / "old.xml"), 0640u);
            }
        }
    }
}

// Each write of a commit is interrupted by a signal once, and then writes only part of what
// it was given, as a write to a pipe or a slow device may: the content still arrives whole,
// to a replaced file, a FIFO, a descriptor in /proc and a FIFO written within a deadline.
TEST_F(OutputFile, AnInterruptedOrShortWriteGoesOnUntilEverythingIsWritten) {
    sys::TWriterCalls calls = sys::SystemWriterCalls();
    calls.Write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        static bool interrupt = false;
        interrupt = !interrupt;
        if (interrupt) {
            errno = EINTR;
            return -1;
        }
        return TInjectedCalls::System().Write(fd, data, std::min<std::size_t>(size, 1000));
    };
    const TInjectedCalls injected(calls);
    const std::string content = Big(100000);
    for (const auto& way : WaysToReplace) {
        SCOPED_TRACE(way.Name);
        sys::ForceNamedTemporaries(way.Named);
        Write(In("report.xml"), content);
        EXPECT_TRUE(ReadFile(folder / "report.xml") == content);
    }
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto deadline :
         {std::chrono::milliseconds::zero(), std::chrono::milliseconds(60000)}) {
        SCOPED_TRACE(deadline.count());
        const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(readEnd, 0);
        TOutputFile file(fifo.string(), deadline);
        std::string received;
        std::thread reader = ReadAllOf(readEnd, received);
        file.Commit(content);
        reader.join();
        EXPECT_TRUE(received == content) << received.size() << " of " << content.size();
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::string received;
    std::thread reader = ReadAllOf(ends[0], received);
    Write("/proc/self/fd/" + std::to_string(ends[1]), content);
    ::close(ends[1]);
    reader.join();
    EXPECT_TRUE(received == content) << received.size() << " of " << content.size();
}

// /proc/PID/fd/N of another process (the console program's output, named to a child) is an
// open file at that process's offset: the report goes after what it wrote, as for our own.
TEST_F(OutputFile, ADescriptorOfAnotherProcessIsWrittenAfterWhatItHolds) {
    const fs::path out = folder / "console.txt";
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]); // so that the parent's close is the end of the pipe
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool wrote = fd >= 0 && ::write(fd, "console line\n", 13) == 13;
        const std::string said = wrote ? std::to_string(fd) : "-1";
        [[maybe_unused]] const ssize_t told = ::write(ready[1], said.c_str(), said.size());
        ::close(ready[1]);
        char byte = 0;
        [[maybe_unused]] const ssize_t ended = ::read(release[0], &byte, 1); // until released
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char said[16] = {};
    ASSERT_GT(::read(ready[0], said, sizeof(said) - 1), 0);
    ::close(ready[0]);
    ASSERT_NE(std::string(said), "-1");
    Write("/proc/" + std::to_string(holder) + "/fd/" + said, "<report/>\n");
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(ReadFile(out), "console line\n<report/>\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"console.txt"});
}

// A target whose name is as long as a name may be (255 bytes) still gets a temporary beside
// it: the temporary's name is cut to fit, not refused as too long.
TEST_F(OutputFile, ANameOfTheLongestLengthIsWrittenAndReplaced) {
    const std::string name(NAME_MAX, 'r');
    for (const auto& way : WaysToReplace) {
        SCOPED_TRACE(way.Name);
        sys::ForceNamedTemporaries(way.Named);
        Write(In(name), std::string("first ") + way.Name);
        Write(In(name), std::string("second ") + way.Name);
        sys::ForceNamedTemporaries(false);
        EXPECT_EQ(ReadFile(folder / name), std::string("second ") + way.Name);
        EXPECT_EQ(Entries(), std::set<std::string>{name});
    }
}

// A program that handles SIGTERM itself, or ignores it on purpose, keeps it so while the
// writer's temporary has a name: a SIGTERM then neither ends the program nor costs the
// report. A child raises it the moment the temporary is named and says what it saw.
TEST_F(OutputFile, AProgramsOwnWayWithSigtermHoldsWhileATemporaryHasAName) {
    static volatile sig_atomic_t handled = 0;
    const struct {
        const char* Name;
        void (*Handler)(int);
        int Handled;
    } ways[] = {{"its own handler", [](int) { handled = 1; }, 1}, {"ignored", SIG_IGN, 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            handled = 0;
            std::signal(SIGTERM, way.Handler);
            sys::ForceNamedTemporaries(true, [] { ::raise(SIGTERM); });
            Write(In("report.xml"), "written");
            ::_exit(10 + handled);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 10 + way.Handled);
        EXPECT_EQ(ReadFile(folder / "report.xml"), "written");
        EXPECT_EQ(Entries(), std::set<std::string>{"report.xml"});
        fs::remove(folder / "report.xml");
    }
}

} // namespace
