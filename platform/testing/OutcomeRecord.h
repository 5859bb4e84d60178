#pragma once

// One record of a test's outcome at one density, the one shape every output reads: the
// console's summary and matrix, the window's views, JUnit, JSON and HTML. A run at one density
// fills it from its result as the run goes; a run at several densities from each child's
// event stream. Plain values only, so that it crosses processes and layers alike.

#include "platform/testing/TestFramework.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TestFramework {

enum class TOutcome { Passed, Failed, Error, NotRun };

// One failed check (Failure) or error of a test.
struct TProblem {
    TFailureKind Kind = TFailureKind::Error;
    std::string ExceptionClass;
    std::string Message;
    std::string File; // relative to the source tree; empty when unknown
    std::uint32_t Line = 0;
};

// What comparing a form's picture with its reference found.
enum class TReferenceVerdict {
    None,     // no comparison was asked for
    Matched,  // within the tolerance
    Differed, // beyond it: fails the test
    Missing,  // no reference to compare with: fails the test
    Unusable, // a reference that could not be read: fails the test
    Recorded, // the picture was written as the new reference
};

// A form as one test left it, pictured. A run that writes its pictures to a folder names the
// files; one that keeps them in memory (the window) holds the PNG bytes; a reader of the
// files may fill the bytes in.
struct TPictureRecord {
    // The test that closed the form, where a picture is kept apart from its test's record
    // (a window's pictures by density); empty inside a TOutcomeRecord, which names it.
    std::string TestPath;
    std::string Form; // the form's class
    int Width = 0;    // pixels; 0 when no picture could be taken
    int Height = 0;
    std::string PictureFile; // file names in the run's pictures folder; Overlay and Diff may be
    std::string OverlayFile; // empty
    std::string DiffFile;
    std::string Png; // the same pictures as PNG bytes, where they are held in memory
    std::string OverlayPng;
    std::string DiffPng;
    std::vector<std::string> Warnings; // the layout checks' sentences
    TReferenceVerdict Verdict = TReferenceVerdict::None;
    std::string Reference; // the comparison's sentence, or empty

    bool ReferenceFailed() const {
        return Verdict == TReferenceVerdict::Differed || Verdict == TReferenceVerdict::Missing ||
               Verdict == TReferenceVerdict::Unusable;
    }
};

// Told of each form a run pictured, once its test's time was taken: the picture record (its
// files written, its warnings and its reference's verdict), naming its test in TestPath. The
// event report is one such listener.
class IPictureListener {
public:
    virtual ~IPictureListener() = default;
    virtual void PictureTaken(const TPictureRecord& picture) = 0;
};

// One test at one density.
struct TOutcomeRecord {
    std::string ClassPath; // the suites below the run's outermost one, joined with '.'
    std::string Name;
    int Density = 0; // pixels per inch the test ran at; 0 when unknown
    TOutcome Outcome = TOutcome::NotRun;
    std::chrono::nanoseconds Duration{};
    std::vector<TProblem> Problems;       // in the order they were raised
    std::vector<TPictureRecord> Pictures; // the forms the test closed, in order
    std::string Output; // what the test wrote to standard output and error, when captured
    // Why a test not run was not reached ("Not run: the run at 144 dpi was killed …"); empty
    // for one a run stopped before on purpose.
    std::string NotRunReason;

    // "TTestUnitAppl.TestScaleValue".
    std::string Path() const { return ClassPath.empty() ? Name : ClassPath + '.' + Name; }
};

// One density's run: the tests it was to run, in its order, each with its outcome so far.
struct TRunRecord {
    int Density = 0;
    std::string RunName; // the root suite's name
    std::vector<TOutcomeRecord> Tests;
    // Why the run is incomplete or unusable, one sentence ("The run at 96 dpi was killed by
    // signal SIGSEGV (Segmentation fault)."); empty when it ended normally.
    std::string Problem;
    bool BadUsage = false; // the run refused to start (bad usage)
    std::string Errors;    // what the run's process wrote on its standard error

    int Count(TOutcome outcome) const;
    int FailureCount() const; // failed checks, over all tests
    int ErrorCount() const;   // errors, over all tests
    std::chrono::nanoseconds TotalDuration() const;
    bool Passed() const { return Problem.empty() && FailureCount() + ErrorCount() == 0; }
};

// How every output names an outcome: the status word of the console and the reports
// ("PASS"), the HTML report's class ("pass") and the words a screen reader hears ("passed").
struct TOutcomeWords {
    std::string_view Word;
    std::string_view Class;
    std::string_view Spoken;
};
const TOutcomeWords& WordsOf(TOutcome outcome);

// What a run that broke (`run.Problem`, its one sentence) makes of its unfinished tests, the
// one rule every output shows: the test that was running (index `running`, or -1) is an
// error naming the death; the tests never reached are not run, with the same cause.
void ConcludeBrokenRun(TRunRecord& run, std::ptrdiff_t running);
// The error of the test that was running when its run broke, and the reason given to the
// tests never reached: "This test was running when the run at 144 dpi was killed …" and
// "Not run: the run at 144 dpi was killed …", from the run's problem.
std::string RunningWhenBroken(std::string_view problem);
std::string NotReachedBecause(std::string_view problem);
// The class of the error a broken run gives the test that was running.
inline constexpr std::string_view BrokenRunErrorClass = "child process";

// A test a run was to execute, by its names.
struct TTestName {
    std::string ClassPath;
    std::string Name;
};

// The record of a run at one density from its result: its tests in the order they ran, each
// with its failures and errors in the order they were raised, then `notRun` (what the run was
// to execute and did not reach) as not run. The one place a run at one density becomes the
// record its reports read.
TRunRecord RunRecordOf(const TTestResult& result, int density, std::string_view runName,
                       std::span<const TTestName> notRun = {});

// Gives each picture to the test of `run` its TestPath names (the last such test, as a test
// run twice pictures its forms again); a picture of no test of the run is dropped.
void AddPictures(TRunRecord& run, std::span<const TPictureRecord> pictures);

} // namespace TestFramework
