#pragma once

// The machine-readable report of a run (--events): one line per event, fields separated
// by tabs, written and flushed as the run goes, so that a parent process running the
// suite at several densities knows what finished even when its child dies midway.
//
//     TestProgramConsole events 1
//     root    NAME                    the run's name
//     plan    CLASSPATH    NAME       each test the run will execute, in order
//     start   NAME                    the next planned test starts
//     failure CLASS  FILE  LINE  MESSAGE
//     error   CLASS  FILE  LINE  MESSAGE
//     end     NANOSECONDS             the test started last has ended
//     output  TEXT                    after its "end": what that test wrote while it ran,
//                                     captured (kept as the console shows it)
//     done                            the run is complete
//     stopped                         in place of "done": the run ended early (--fail-fast),
//                                     the planned tests that did not start were not run
//     listed                          in place of the tests and "done": a listing (--list)
//
// A run that pictures forms into a folder (--pictures) says, once each test's time was
// taken (after its "end", before the next "start"), what the test started last pictured:
//
//     picture FORM  PICTURE  OVERLAY  DIFF   the files written, names in the pictures folder
//                                            (OVERLAY or DIFF empty when not written; all
//                                            three empty for a form checked, not pictured:
//                                            --layout-checks=warn with no --pictures)
//     warning TEXT                           a layout warning of the form pictured last
//     reference  VERDICT  TEXT               what comparing it with its reference found:
//                                            matched, differed, missing, unusable or
//                                            recorded, and the sentence saying so
//
// A reader that does not show pictures may skip these three kinds. (The parent of a run at
// several densities with --html and no --pictures gives its children a folder of its own,
// removed when the run ends.)
//
// A run at several densities (--densities --events) forwards each sound line of each child
// as it comes, after the density, and ends with the densities whose runs broke:
//
//     TestProgramConsole densities events 1
//     density 96      <a line of that density's report, as above>
//     problem 96      SENTENCE        why the run at 96 broke (the test that was running: an
//                                     error; those never reached: not run)
//     done
//
// In a field, a backslash, tab, line feed, carriage return and any other control byte are
// written as \\, \t, \n, \r and \xhh; nothing else is changed.

#include "platform/system/TextEscapes.h"
#include "platform/testing/OutcomeRecord.h"
#include "platform/testing/TestFramework.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

inline constexpr std::string_view EventsHeader = "TestProgramConsole events 1";
inline constexpr std::string_view DensityEventsHeader = "TestProgramConsole densities events 1";

// A field as it stands in an event line.
using sys::EscapeEventField;

// The events of one run, as a listener of it: the header and the plan when the run
// starts, "done" when it ends.
class TEventWriter : public TestFramework::ITestListener {
public:
    // A test the run will execute, as (class path, name).
    struct TPlanned {
        std::string ClassPath;
        std::string Name;
    };
    TEventWriter(std::ostream& out, std::string runName, std::vector<TPlanned> plan)
        : out_(out)
        , runName_(std::move(runName))
        , plan_(std::move(plan)) {}

    void StartRun(const TestFramework::ITest& test, int testCount) override;
    void EndRun(const TestFramework::TTestResult& result) override;
    void StartTest(const TestFramework::ITest& test) override;
    void AddFailure(const TestFramework::TTestFailure& failure) override;
    void AddError(const TestFramework::TTestFailure& error) override;
    void TestFinished(const TestFramework::TTestRecord& record) override;
    unsigned TestEvents() const override {
        return TestFramework::StartTestEvent | TestFramework::TestFinishedEvent;
    }

private:
    void Problem(const char* kind, const TestFramework::TTestFailure& problem);

    std::ostream& out_;
    std::string runName_;
    std::vector<TPlanned> plan_;
};

// What one pictured form adds to the report: a "picture" line (its form and files), then its
// warnings and its reference's verdict.
void WritePictureEvents(std::ostream& out, const TestFramework::TPictureRecord& picture);

// The pictures of a run as events, a listener of the run's pictures: each picture written
// to the pictures folder (or, with none, a form checked and not pictured, for its warnings).
class TPictureEventWriter : public TestFramework::IPictureListener {
public:
    explicit TPictureEventWriter(std::ostream& out)
        : out_(out) {}
    void PictureTaken(const TestFramework::TPictureRecord& picture) override {
        WritePictureEvents(out_, picture);
    }

private:
    std::ostream& out_;
};

// A listing (--list --events): the header, the run's name, the plan and "listed".
void WriteEventListing(std::ostream& out, std::string_view runName,
                       const std::vector<TEventWriter::TPlanned>& plan);

} // namespace TextTestRunner
