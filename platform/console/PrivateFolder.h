#pragma once

// A folder for what a run's children write and only the run reads (the pictures of a report
// at several densities): made private, and gone when the run ends, however it ends. One that
// a run killed by SIGKILL could not remove is removed by the next run.

#include "platform/console/BrokenPipe.h"
#include "platform/system/SignalMask.h"

#include <functional>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace TextTestRunner {

// Where private folders are made: $TMPDIR, else /tmp.
std::string PrivateFolderBase();

// A new folder under `base`, made by mkdtemp with mode 0700, removed with everything in it
// when the object goes. Its name says whose it is: "TestProgramConsole-PID-START-NS-XXXXXX",
// the process's id, its start time (clock ticks since boot, from /proc/self/stat, so that a
// reused id is told apart) and its pid namespace (another container's process ids mean
// nothing here). Without /proc to read them it is "TestProgramConsole-XXXXXX", which no
// other run removes.
class TPrivateFolder {
public:
    // Raises sys::Exception with one sentence when the folder cannot be made.
    explicit TPrivateFolder(const std::string& base = PrivateFolderBase());
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string name_;
    int base_ = -1;   // the folder it is in
    int folder_ = -1; // itself, so that it is emptied through its descriptor
};

// Removes from `base` the private folders of runs that ended without removing theirs: those
// named as TPrivateFolder names them, in this process's pid namespace, whose process no
// longer runs (or runs with another start time); a real folder, not a link, owned by this
// process's user, mode 0700. Nothing is followed: everything is removed relative to the
// descriptor of the folder it is in, a link inside is removed and not its target, a file
// system mounted inside is left. Anything it cannot remove is left as it is, silently.
void RemoveStalePrivateFolders(const std::string& base);

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that no such signal ends the
// process between making a private folder and removing it; a signal that came meanwhile takes
// effect when the object goes (declare it before the folder), unless taken first. One ignored
// when the object was made (nohup) stays ignored. SIGPIPE is ignored meanwhile: a reader of
// the output that went away makes the writes fail, and the run still ends, removes the
// folder and writes its report.
class TEndingSignalsHeld {
public:
    TEndingSignalsHeld();
    TEndingSignalsHeld(const TEndingSignalsHeld&) = delete;
    TEndingSignalsHeld& operator=(const TEndingSignalsHeld&) = delete;

    // Runs work that catches these signals itself and lets them through while it does (the
    // children's run), and returns 0; or, when one came while they were held, takes it and
    // returns its number without running the work.
    int Let(const std::function<void()>& work);
    // Takes a signal that came while they were held and returns its number; 0 when none did.
    int Take();
    // The signals it holds: those of the three not held already when it was made.
    sigset_t Held() const;

private:
    sys::TSignalMask held_;
    TBrokenPipeIgnored brokenPipe_; // after the mask: restored before it
};

// Ends the process by `signal` at its default action, as it would have ended had nothing
// caught it: a calling shell then stops as it does on Ctrl+C, where an exit code would let
// it carry on.
[[noreturn]] void EndBySignalsDefault(int signal);

// For work done in this process while the signals are held (the run at one density), which
// such a signal must still end at once: a thread of its own waits for one, takes it as Take
// does (one ignored is dropped, and stays ignored), runs `before` (the private folder
// removed) and lets it through, so that the process ends by it. A handler in place then runs
// first (a report's temporary file being put in place removes itself); should one let the
// process live, the signal's default action ends it. Make it while `held` holds them and
// before any other thread starts, so that every thread holds them and only this one takes
// them; declare it after the folder, so that it stops before the folder goes. When it goes,
// the thread is stopped (waited for) and a signal that comes later is the hold's again.
class TEndingSignalsWatch {
public:
    // Raises sys::Exception with one sentence when the thread cannot be started.
    TEndingSignalsWatch(TEndingSignalsHeld& held, std::function<void()> before);
    ~TEndingSignalsWatch();
    TEndingSignalsWatch(const TEndingSignalsWatch&) = delete;
    TEndingSignalsWatch& operator=(const TEndingSignalsWatch&) = delete;

private:
    static void* Watch(void* watch);

    TEndingSignalsHeld& held_;
    std::function<void()> before_;
    int signals_ = -1; // a signalfd of the held signals: readable while one is pending
    int stop_ = -1;    // an eventfd: readable once the watch is to stop
    pthread_t thread_{};
};

} // namespace TextTestRunner
