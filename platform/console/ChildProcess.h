#pragma once

// One child process, started without a shell: posix_spawn with an argument vector and an
// environment, standard input on /dev/null, standard output and error on pipes of our own.
// Our descriptors are all close-on-exec, so a child inherits only those three. A child of
// this very program may instead be a fork that calls the program's own entry with the same
// arguments and environment: it skips loading the program and its libraries again, and
// ends with _exit once its output is flushed, running none of the exit handlers it shares
// with the parent.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TextTestRunner {

// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) that this process
// was started with ignored: by nohup, or as a script's job in the background, whose Ctrl+C
// is for the foreground only. A child ignores them too, as a shell's children do, and gets
// the others at their default action. Taken before a run installs handlers of its own,
// since those are no part of what the process was given.
class TIgnoredSignals {
public:
    TIgnoredSignals() = default; // none ignored
    TIgnoredSignals(std::initializer_list<int> ignored);
    // Those of the ending signals this process ignores now.
    static TIgnoredSignals Now();
    bool Has(int signal) const;

private:
    std::uint64_t mask_ = 0;
};

// The program's own entry for a child: runs it with `arguments` (argv[1] on) and returns
// its exit code, as the program's main would. C's streams are flushed before each fork and
// before the child's _exit. A program whose C++ standard streams keep buffers of their own
// (sync_with_stdio(false)) flushes them itself: at the end of its entry, and before each
// fork (pthread_atfork). The child process code leaves <iostream> out, so that a program
// that only spawns children does not build the standard streams and their locale at every
// start.
using TChildEntry = int (*)(const std::vector<std::string>& arguments);

class TChildProcess {
public:
    // Starts `program` with `arguments` (argv[1] on) and `environment` ("NAME=value"), the
    // `ignored` signals ignored and the other ending signals at their default action; with
    // an `entry`, `program` must be this process's own executable: the child is a fork of
    // this process that calls `entry` instead of starting `program` anew.
    // Raises sys::Exception with one sentence when it cannot be started.
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const TIgnoredSignals& ignored,
                  TChildEntry entry = nullptr);
    // A child still running is killed; every child is reaped.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The read ends of its standard output and error (non-blocking), -1 once closed.
    int Output() const { return out_; }
    int Errors() const { return err_; }
    // Appends what can be read now from `fd` (Output or Errors) to `text`; at the end of
    // the stream the descriptor is closed.
    void Read(int fd, std::string& text);

    void Signal(int signal) const;
    // Reaps the child if it has ended; true once it has (then Status is waitpid's).
    bool TryReap();
    // Stops reading: for a child that has ended while something it started still holds its
    // streams open.
    void CloseStreams();
    int Status() const { return status_; }

private:
    void Spawn(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const TIgnoredSignals& ignored,
               int (&out)[2], int (&err)[2]);
    void Fork(TChildEntry entry, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const TIgnoredSignals& ignored,
              int (&out)[2], int (&err)[2]);
    // The child has its ends of the pipes (or did not start: `error`, errno's kind): keeps
    // ours, non-blocking, or raises `failure` with the system's reason.
    void KeepParentEnds(int (&out)[2], int (&err)[2], int error, const std::string& failure);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// One sentence for how a child ended: "exited with code 3", "was killed by signal
// SIGSEGV (Segmentation fault)".
std::string DescribeStatus(int status);

} // namespace TextTestRunner
