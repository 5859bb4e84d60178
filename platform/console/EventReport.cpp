/*
 * Writes a run, or a bare listing of its tests, as the tab-separated lines that EventReader.cpp
 * reads. The header, the run's name and the plan go out first; tests then follow as "start", any
 * problems, and "end", until "done" or "stopped" closes the run. Free text is escaped, so that a
 * tab or line feed in it cannot break the line up.
 */
#include "platform/console/EventReport.h"

#include "platform/console/EventReader.h"

namespace TextTestRunner {

using namespace TestFramework;

namespace {

// Leaves the stream unflushed: both callers flush once they have finished their part.
void WritePlan(std::ostream& out, std::string_view runName,
               const std::vector<TEventWriter::TPlanned>& plan) {
    out << EventsHeader << "\nroot\t" << EscapeEventField(runName) << '\n';
    for (const TEventWriter::TPlanned& test : plan) {
        out << "plan\t" << EscapeEventField(test.ClassPath) << '\t' << EscapeEventField(test.Name)
            << '\n';
    }
}

} // namespace

void WriteEventListing(std::ostream& out, std::string_view runName,
                       const std::vector<TEventWriter::TPlanned>& plan) {
    WritePlan(out, runName, plan);
    out << "listed\n";
    out.flush();
}

void WritePictureEvents(std::ostream& out, const TPictureRecord& picture) {
    out << "picture\t" << EscapeEventField(picture.Form) << '\t'
        << EscapeEventField(picture.PictureFile) << '\t' << EscapeEventField(picture.OverlayFile)
        << '\t' << EscapeEventField(picture.DiffFile) << '\n';
    for (const std::string& warning : picture.Warnings) {
        out << "warning\t" << EscapeEventField(warning) << '\n';
    }
    // The reader refuses "none" as a verdict, so the line is left out instead.
    if (picture.Verdict != TReferenceVerdict::None) {
        out << "reference\t" << VerdictWord(picture.Verdict) << '\t'
            << EscapeEventField(picture.Reference) << '\n';
    }
    out.flush();
}

void TEventWriter::StartRun(const ITest&, int) {
    WritePlan(out_, runName_, plan_);
    out_.flush();
}

void TEventWriter::EndRun(const TTestResult& result) {
    // The reader accepts "done" only when every planned test has ended; a stopped run may have
    // left some unstarted.
    out_ << (result.WasStopped() ? "stopped\n" : "done\n");
    out_.flush();
}

void TEventWriter::StartTest(const ITest& test) {
    // Flushed, so that a crash during the test is blamed on it.
    out_ << "start\t" << EscapeEventField(test.Name()) << '\n';
    out_.flush();
}

// The order of the fields is fixed by the reader, which takes the third as the line number.
void TEventWriter::Problem(const char* kind, const TTestFailure& problem) {
    out_ << kind << '\t' << EscapeEventField(problem.ExceptionClass) << '\t'
         << EscapeEventField(problem.File) << '\t' << problem.Line << '\t'
         << EscapeEventField(problem.Message) << '\n';
}

void TEventWriter::AddFailure(const TTestFailure& failure) {
    Problem("failure", failure);
}

void TEventWriter::AddError(const TTestFailure& error) {
    Problem("error", error);
}

void TEventWriter::TestFinished(const TTestRecord& record) {
    // A whole count without a unit, as the reader parses it into a 64-bit integer.
    out_ << "end\t" << std::chrono::duration_cast<std::chrono::nanoseconds>(record.Duration).count()
         << '\n';
    out_.flush();
}

} // namespace TextTestRunner
