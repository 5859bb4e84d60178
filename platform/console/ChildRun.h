#pragma once

// Runs child processes of the console program, at most so many at once, each reporting
// its run as events (EventReport.h), and gathers one TRunRecord per child. A child that
// crashes, is killed, exceeds its time-out or writes a malformed report gets its problem
// in its own record; the others go on. SIGINT, SIGTERM or SIGHUP ends every child (one the
// process ignores stays ignored, by the children too).

#include "platform/console/ChildProcess.h"
#include "platform/testing/OutcomeRecord.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TextTestRunner {

struct TChildJob {
    int Density = 0; // for the record and its sentences; 0 when the job has no density
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    // The child lists its tests (--list) rather than running them.
    bool Listing = false;
    // How long the child may run before it is killed; none: as long as it takes.
    std::optional<std::chrono::milliseconds> Timeout;
};

struct TChildRunSettings {
    std::string Program;
    // With it, Program is this process's own executable and each child a fork of this
    // process that calls it (ChildProcess.h).
    TChildEntry Entry = nullptr;
    int Jobs = 1;
    // The signals the process was started with ignored, which the children keep ignored;
    // without it, those ignored as the run starts.
    std::optional<TIgnoredSignals> Ignored;
    // How long a child ended by a signal of ours may take to clean up before SIGKILL.
    std::chrono::milliseconds Grace{2000};
    // Called with each sound line of a child's report as it arrives, and the job's index.
    std::function<void(std::size_t job, std::string_view line)> OnEvent;
};

struct TChildRunOutcome {
    std::vector<TestFramework::TRunRecord> Results; // one per job, in job order
    int Interrupted = 0;                            // the signal that ended the run early, or 0
};

// Raises sys::Exception when a child cannot be started at all.
TChildRunOutcome RunChildren(const std::vector<TChildJob>& jobs, const TChildRunSettings& settings);

} // namespace TextTestRunner
