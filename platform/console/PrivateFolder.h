#pragma once

// A folder for what a run's children write and only the run reads (the pictures of a report
// at several densities): made private, and gone when the run ends, however it ends.

#include <functional>
#include <string>

#include <signal.h>

namespace TextTestRunner {

// A new folder under $TMPDIR (else /tmp), made by mkdtemp with mode 0700, removed with
// everything in it when the object goes.
class TPrivateFolder {
public:
    // Raises sys::Exception with one sentence when the folder cannot be made.
    TPrivateFolder();
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that no such signal ends the
// process between making a private folder and removing it; a signal that came meanwhile takes
// effect when the object goes (declare it before the folder). One ignored when the object
// was made (nohup) stays ignored. SIGPIPE is ignored meanwhile: a reader of the output that
// went away makes the writes fail, and the run still ends, removes the folder and writes
// its report.
class TEndingSignalsHeld {
public:
    TEndingSignalsHeld();
    ~TEndingSignalsHeld();
    TEndingSignalsHeld(const TEndingSignalsHeld&) = delete;
    TEndingSignalsHeld& operator=(const TEndingSignalsHeld&) = delete;

    // Runs work that handles these signals itself (the children's run) with them let
    // through, and returns 0; or, when one came while they were held, takes it and returns
    // its number without running the work.
    int Let(const std::function<void()>& work);

private:
    sigset_t old_{};
    struct sigaction oldPipe_ {};
};

} // namespace TextTestRunner
