#pragma once

// The outcome of a run at several densities: one plain record per density, as the parent
// gathers it from its children's reports. The matrix, the all-densities JUnit report and
// any other output are written from these records alone.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TextTestRunner {

enum class TPairOutcome { Passed, Failed, Error, NotRun };

// The status word of an outcome: "PASS", "FAIL", "ERROR", "NOT RUN".
const char* OutcomeWord(TPairOutcome outcome);

// One failure or error of a test at one density.
struct TPairProblem {
    bool IsFailure = false; // a failed check; otherwise an error
    std::string ExceptionClass;
    std::string Message;
    std::string File; // relative to the source tree; empty when unknown
    std::uint32_t Line = 0;
};

// One test at one density.
struct TPairResult {
    std::string ClassPath; // the suites below the root, joined with '.'
    std::string Name;
    TPairOutcome Outcome = TPairOutcome::NotRun;
    std::chrono::nanoseconds Duration{};
    std::vector<TPairProblem> Problems;

    // "TTestUnitAppl.TestScaleValue".
    std::string Path() const { return ClassPath.empty() ? Name : ClassPath + '.' + Name; }
};

// A form one test left behind, as the child pictured it.
struct TPairPicture {
    std::size_t Test = 0; // its index in Tests
    std::string Form;     // the form's class
    // File names in the pictures folder the child was given; Overlay and Diff may be empty.
    std::string Picture;
    std::string Overlay;
    std::string Diff;
    std::vector<std::string> Warnings; // the layout checks' sentences
    std::string Reference;             // what comparing with the reference found, or empty
    bool ReferenceFailed = false;
};

// Everything one density's child process produced.
struct TDensityResult {
    int Density = 0;
    // The run's name (the root suite's), as the child reported it.
    std::string RunName;
    // The tests the child was to run, in its order, each with its outcome.
    std::vector<TPairResult> Tests;
    // The forms its tests pictured, in order (only when the child pictured into a folder).
    std::vector<TPairPicture> Pictures;
    // Why the child's run is incomplete or unusable, one sentence ("The run at 96 dpi was
    // killed by signal SIGSEGV (Segmentation fault)."); empty when it ended normally.
    std::string Problem;
    // The child refused to start (its exit code said bad usage).
    bool BadUsage = false;
    // What the child wrote on its standard error.
    std::string Errors;

    int Count(TPairOutcome outcome) const;
    int FailureCount() const { return ProblemCount(true); } // failed checks, over all tests
    int ErrorCount() const { return ProblemCount(false); }  // errors, over all tests
    std::chrono::nanoseconds TotalDuration() const;
    bool Passed() const { return Problem.empty() && FailureCount() + ErrorCount() == 0; }

private:
    // Failed checks (`failures`) or errors, over all tests.
    int ProblemCount(bool failures) const;
};

} // namespace TextTestRunner
