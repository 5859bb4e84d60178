// The event report a child writes and its parent reads: a run of the sample tree read back
// whole (outcomes, times, messages with every awkward byte, places), a report cut short by
// a crash, and reports that are malformed, each refused with where and what.

#include "platform/console/EventReport.h"
#include "platform/console/EventReader.h"
#include "platform/console/TextTestRunner.h"
#include "tests/console/SampleTests.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace TextTestRunner;
using namespace TestFramework;

// Runs the sample tests as a child would and returns its standard output. The options are a copy,
// so Events can be switched on whatever the caller chose. Nothing may reach the error stream, even
// with tests that fail.
std::string EventsOf(TOptions options) {
    options.Events = true;
    std::ostringstream out;
    std::ostringstream err;
    RunTests(sampletests::Tree(), options, out, err);
    EXPECT_EQ(err.str(), "");
    return out.str();
}

// Reads a report that must be well formed and complete, and returns the record it filled. A
// listing ends as Listed and not Done, a run as Done and not Listed, so the caller has to say
// which it expects.
TRunRecord Read(const std::string& report, bool listing = false) {
    TRunRecord result;
    TEventReader reader(result);
    // In uneven pieces, as a pipe hands them over.
    for (std::size_t i = 0; i < report.size(); i += 7) {
        reader.Feed(std::string_view(report).substr(i, 7));
    }
    // Feed cannot know that no more will come; a last line without its newline is found only here.
    reader.Finish();
    EXPECT_FALSE(reader.Malformed()) << reader.Problem() << "\n" << report;
    EXPECT_EQ(reader.Done(), !listing);
    EXPECT_EQ(reader.Listed(), listing);
    return result;
}

TEST(EventReport, ARunReadsBackWhole) {
    const TRunRecord result = Read(EventsOf({}));
    EXPECT_EQ(result.RunName, "program");
    ASSERT_EQ(result.Tests.size(), 6u);
    const TOutcomeRecord& fails = result.Tests[1];
    EXPECT_EQ(fails.Path(), "TSample.TestFails");
    EXPECT_EQ(fails.Outcome, TOutcome::Failed);
    ASSERT_EQ(fails.Problems.size(), 1u);
    EXPECT_EQ(fails.Problems[0].Kind, TFailureKind::Failure);
    EXPECT_EQ(fails.Problems[0].ExceptionClass, "TestFramework::ETestFailure");
    // The sample's message holds bytes that would break a format of tabs and lines if they were
    // written as they are, so equality here checks escaping and unescaping together.
    EXPECT_EQ(fails.Problems[0].Message, sampletests::nastyMessage) << "every byte survives";
    EXPECT_EQ(fails.Problems[0].File, "tests/console/SampleTests.h");
    EXPECT_EQ(fails.Problems[0].Line, sampletests::failLine);
    EXPECT_EQ(result.Tests[2].Outcome, TOutcome::Error);
    EXPECT_EQ(result.Tests[2].Problems.at(0).Message, "boom");
    // Only a lower bound: a sleep may last longer on a busy machine, but not shorter.
    EXPECT_GE(result.Tests[3].Duration, std::chrono::milliseconds(20)) << "TestSleeps";
    EXPECT_EQ(result.Tests[5].Path(), "Nested.TMore.TestTwo");
    EXPECT_EQ(result.Tests[5].Outcome, TOutcome::Passed);
}

TEST(EventReport, ListingPlansTheChosenTestsAndRunsNone) {
    TOptions options;
    options.List = true;
    options.Filter = TTestFilter::Parse("Nested.*");
    const TRunRecord result = Read(EventsOf(options), true);
    ASSERT_EQ(result.Tests.size(), 2u);
    EXPECT_EQ(result.Tests[0].ClassPath, "Nested.TMore");
    // The plan alone creates the records, and they stay NotRun because a listing starts nothing.
    EXPECT_EQ(result.Tests[0].Outcome, TOutcome::NotRun);
}

TEST(EventReport, ACutReportTellsWhichTestWasRunning) {
    const std::string whole = EventsOf({});
    // Up to the start of the third test, as if the child died in it.
    std::size_t cut = 0;
    for (int i = 0; i < 3; ++i) {
        // Each search begins one byte past the last hit, so after three rounds cut lies just
        // inside the third "start" line. Tabs within a field are escaped, so a message that holds
        // this text is not found by mistake.
        cut = whole.find("start\t", cut) + 1;
    }
    // Moves on past the newline, so the report ends with a whole line. Cut in the middle of one,
    // it would count as malformed instead of merely unfinished.
    cut = whole.find('\n', cut) + 1;
    TRunRecord result;
    TEventReader reader(result);
    EXPECT_TRUE(reader.Feed(std::string_view(whole).substr(0, cut)));
    reader.Finish();
    EXPECT_FALSE(reader.Malformed());
    EXPECT_FALSE(reader.Done());
    // Counted from 0 in the order of the plan, so 2 is the third test, which has a start and no
    // end.
    EXPECT_EQ(reader.Running(), 2);
    EXPECT_EQ(result.Tests[1].Outcome, TOutcome::Failed);
    // The tests that were never reached still have their records, since every plan line comes
    // before the first start.
    EXPECT_EQ(result.Tests[3].Outcome, TOutcome::NotRun);
}

// A report that goes wrong inside a test still says which test was running: the parent
// blames it, as it blames the test a crash cut short.
TEST(EventReport, AReportMalformedInATestTellsWhichTestWasRunning) {
    // Three ways to go wrong while B runs: an end with a field too many, an unknown event, and a
    // second start. None of them may count as the end of B, or the parent would blame no test.
    for (const char* wrong : {"end\t1\t2\n", "bogus\n", "start\tB\n"}) {
        TRunRecord result;
        TEventReader reader(result);
        reader.Feed(std::string("TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nplan\tT\tB\n"
                                "start\tA\nend\t1\nstart\tB\n") +
                    wrong);
        reader.Finish();
        EXPECT_TRUE(reader.Malformed()) << wrong;
        EXPECT_EQ(reader.Running(), 1) << wrong;
    }
    TRunRecord result;
    TEventReader reader(result);
    // The second end comes when A has already ended, so the line is wrong but no test is open. The
    // fault is known from Feed alone, without Finish.
    reader.Feed("TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nstart\tA\nend\t1\nend\t1\n");
    EXPECT_TRUE(reader.Malformed());
    EXPECT_EQ(reader.Running(), -1) << "between tests, none is to blame";
}

// A run --fail-fast stopped ends with "stopped": complete, the tests it left not run.
TEST(EventReport, AStoppedRunIsCompleteWithTheRestNotRun) {
    // The outcome comes from what stands between start and end: "failure" makes A Failed when it
    // ends, and an end with nothing before it would mean Passed.
    const std::string report = "TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nplan\tT\tB\n"
                               "start\tA\nfailure\tE\tf.cpp\t3\tm\nend\t1\nstopped\n";
    TRunRecord result;
    TEventReader reader(result);
    EXPECT_TRUE(reader.Feed(report));
    reader.Finish();
    EXPECT_FALSE(reader.Malformed()) << reader.Problem();
    EXPECT_TRUE(reader.Done());
    ASSERT_EQ(result.Tests.size(), 2u);
    EXPECT_EQ(result.Tests[0].Outcome, TOutcome::Failed);
    EXPECT_EQ(result.Tests[1].Outcome, TOutcome::NotRun);

    // As a child with --fail-fast writes it: the sample's second test fails.
    TOptions options;
    options.FailFast = true;
    const std::string written = EventsOf(options);
    EXPECT_TRUE(written.ends_with("\nstopped\n")) << written;
    EXPECT_EQ(written.find("\ndone\n"), std::string::npos) << written;
    // Read also demands Done, so "stopped" closes a report just as "done" does, although four of
    // the six tests never started.
    const TRunRecord stopped = Read(written);
    ASSERT_EQ(stopped.Tests.size(), 6u);
    EXPECT_EQ(stopped.Tests[1].Outcome, TOutcome::Failed);
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(stopped.Tests[i].Outcome, TOutcome::NotRun) << i;
    }
}

TEST(EventReport, MalformedReportsSayWhereAndWhat) {
    const std::string head = "TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nplan\tT\tB\n";
    struct Case {
        std::string report;
        const char* problem;
    };
    // The messages count fields in two ways. "needs 4 fields, not 3" leaves out the event's name,
    // while "field 5" counts it: in the line of the "bad \q escape" row, "error" is 1, E is 2,
    // f.cpp is 3, the line number is 4 and the message 5. A picture's file names must stay inside
    // the folder, so a path with "..", an absolute one, and one whose escape decodes to a null
    // byte are all refused.
    const Case cases[] = {
        {"", nullptr}, // nothing at all is no malformed line: the child said nothing
        {"TestProgramConsole events 2\n", "line 1: not the header"},
        {"TestProgramConsole events 1\nplan\tT\tA\n", "line 2: \"root\" expected"},
        {head + "start\tB\n", "line 5: \"start\" of B, not of the next planned test A"},
        {head + "start\tA\nstart\tA\n", "line 6: \"start\" while a test is running"},
        {head + "end\t5\n", "line 5: \"end\" while no test is running"},
        {head + "start\tA\nend\tsoon\n", "line 6: \"soon\" is not a duration"},
        {head + "start\tA\nend\t-5\n", "line 6: \"-5\" is not a duration"},
        {head + "start\tA\nfailure\tE\tf.cpp\tx\tm\n", "line 6: \"x\" is not a line number"},
        {head + "start\tA\nfailure\tE\tf.cpp\t3\n", "line 6: \"failure\" needs 4 fields, not 3"},
        {head + "start\tA\nerror\tE\tf.cpp\t3\tbad \\q escape\n",
         "line 6: a broken escape in field 5"},
        {head + "start\tA\nerror\tE\tf.cpp\t3\tcut \\x4\n", "line 6: a broken escape"},
        {head + "start\tA\nend\t1\nplan\tT\tC\n", "line 7: \"plan\" after the first test"},
        {head + "done\n", "line 5: \"done\" with 2 planned tests not ended"},
        {head + "start\tA\nend\t1\nstart\tB\nend\t1\ndone\nstart\tA\n",
         "line 10: more after \"done\""},
        {head + "bogus\n", "line 5: unknown event \"bogus\""},
        {head + "start\tA\nstopped\n", "line 6: \"stopped\" while a test is running"},
        {head + "start\tA\nend\t1\nstopped\nstart\tB\n", "line 8: more after \"done\""},
        {head + "start\tA\nend\t1\nlisted\n", "line 7: \"listed\" after the first test"},
        {head + "listed\nstart\tA\n", "line 6: more after \"listed\""},
        {head + "start\tA\nend\t1", "line 6: the last line is cut off"},
        {head + "start\tA\x01\n", "line 5: a broken escape in field 2"},
        {head + std::string(2 << 20, 'x'), "line 5: a line longer than"},
        {head + "picture\tF\ta.png\t\t\n", "line 5: \"picture\" before any test started"},
        {head + "start\tA\npicture\tF\ta.png\t\n", "line 6: \"picture\" needs 4 fields"},
        {head + "start\tA\npicture\tF\t\tF.overlay.png\t\n",
         "line 6: \"picture\" names an overlay or a diff but no picture"},
        {head + "start\tA\npicture\tF\t../a.png\t\t\n", "line 6: \"picture\" names a file outside"},
        {head + "start\tA\npicture\tF\ta.png\t/etc/x\t\n",
         "line 6: \"picture\" names a file outside"},
        {head + "start\tA\npicture\tF\ta.png\t\t..\n", "line 6: \"picture\" names a file outside"},
        {head + "start\tA\npicture\tF\ta.png\\x00\t\t\n",
         "line 6: \"picture\" names a file outside"},
        {head + "start\tA\nwarning\tclipped\n", "line 6: \"warning\" with no picture of its test"},
        {head + "start\tA\npicture\tF\ta.png\t\t\nend\t1\nstart\tB\nwarning\tw\n",
         "line 9: \"warning\" with no picture of its test"},
        {head + "start\tA\npicture\tF\ta.png\t\t\nreference\tmaybe\tx\n",
         "line 7: \"maybe\" is no reference's verdict"},
        {head + "start\tA\npicture\tF\ta.png\t\t\nreference\tnone\tx\n",
         "line 7: \"none\" is no reference's verdict"},
        {head + "start\tA\npicture\tF\ta.png\t\t\nreference\tmatched\n",
         "line 7: \"reference\" needs 2 fields, not 1"},
    };
    for (const Case& c : cases) {
        // Cut to 200 characters because the report with the overlong line is more than 2 MiB and
        // would flood the output of a failure.
        SCOPED_TRACE(c.report.substr(0, 200));
        TRunRecord result;
        TEventReader reader(result);
        // The result of Feed is not checked, since some faults, such as the line that is cut off,
        // appear only in Finish.
        reader.Feed(c.report);
        reader.Finish();
        if (c.problem == nullptr) {
            // An empty report is neither malformed nor done, so a parent has to look at both
            // answers to notice a child that wrote nothing.
            EXPECT_FALSE(reader.Malformed());
            EXPECT_FALSE(reader.Done());
        } else {
            // Only the beginning is compared, so a message may go on after the part given in the
            // table.
            EXPECT_TRUE(reader.Problem().starts_with(c.problem)) << reader.Problem();
        }
    }
}

// A picture as a child would report it. The defaults describe one without warnings that was
// compared with no reference.
TPictureRecord Picture(std::string form, std::string file, std::string overlay, std::string diff,
                       std::vector<std::string> warnings = {},
                       TReferenceVerdict verdict = TReferenceVerdict::None,
                       std::string reference = {}) {
    TPictureRecord picture;
    picture.Form = std::move(form);
    picture.PictureFile = std::move(file);
    picture.OverlayFile = std::move(overlay);
    picture.DiffFile = std::move(diff);
    picture.Warnings = std::move(warnings);
    picture.Verdict = verdict;
    picture.Reference = std::move(reference);
    return picture;
}

// What a test pictured comes after its "end" and belongs to it; the next test's pictures
// start afresh.
TEST(EventReport, PicturesWarningsAndReferencesBelongToTheTestStartedLast) {
    std::ostringstream report;
    report << "TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nplan\tT\tB\nplan\tT\tC\n"
           << "start\tA\nend\t1\n";
    // The first warning holds a tab, the byte that separates fields, so it must be escaped on the
    // way out and come back as part of one field.
    WritePictureEvents(report, Picture("TtestForm", "T.A@96.png", "T.A@96.overlay.png", "",
                                       {"Edit1 at 96 ppi:\ttoo wide", "Label1 overlaps"}));
    report << "start\tB\n";
    // A form pictured while its test still runs belongs to it too (the modal form).
    WritePictureEvents(report, Picture("TOther", "T.B-2@96.png", "", "T.B-2@96.diff.png", {},
                                       TReferenceVerdict::Differed,
                                       "TOther differs from its reference at 96 ppi"));
    report << "end\t1\nstart\tC\nend\t1\ndone\n";
    const TRunRecord result = Read(report.str());
    ASSERT_EQ(result.Tests[0].Pictures.size(), 1u);
    // A's picture was written after its "end" line and before the start of B, so a test goes on
    // collecting pictures until the next one starts, not until it ends.
    const TPictureRecord& a = result.Tests[0].Pictures[0];
    EXPECT_EQ(a.Form, "TtestForm");
    EXPECT_EQ(a.PictureFile, "T.A@96.png");
    EXPECT_EQ(a.OverlayFile, "T.A@96.overlay.png");
    EXPECT_EQ(a.DiffFile, "");
    EXPECT_EQ(a.Warnings,
              (std::vector<std::string>{"Edit1 at 96 ppi:\ttoo wide", "Label1 overlaps"}));
    EXPECT_EQ(a.Reference, "");
    EXPECT_EQ(a.Verdict, TReferenceVerdict::None);
    ASSERT_EQ(result.Tests[1].Pictures.size(), 1u);
    const TPictureRecord& b = result.Tests[1].Pictures[0];
    EXPECT_EQ(b.DiffFile, "T.B-2@96.diff.png");
    // The two warnings of A's picture must not carry over to the picture read after it.
    EXPECT_TRUE(b.Warnings.empty());
    EXPECT_EQ(b.Reference, "TOther differs from its reference at 96 ppi");
    EXPECT_EQ(b.Verdict, TReferenceVerdict::Differed);
    // C has no picture events of its own and directly follows a test that had one, so a picture
    // handed on to the next start would show here.
    EXPECT_TRUE(result.Tests[2].Pictures.empty());
    EXPECT_EQ(result.Tests[2].Outcome, TOutcome::Passed);
}

// Each verdict crosses the stream as itself: a missing reference is never read back as a
// match, nor one recorded as compared.
TEST(EventReport, EveryReferenceVerdictReadsBackAsItself) {
    // None is left out of the list: it stands for a picture with no reference, and the reader
    // refuses the word "none" in a "reference" line, as the table of malformed reports shows.
    for (const TReferenceVerdict verdict :
         {TReferenceVerdict::Matched, TReferenceVerdict::Differed, TReferenceVerdict::Missing,
          TReferenceVerdict::Unusable, TReferenceVerdict::Recorded}) {
        std::ostringstream report;
        report << "TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nstart\tA\nend\t1\n";
        // The same text goes with each verdict, so a reader that guessed the verdict from the
        // words could not pass.
        WritePictureEvents(report, Picture("F", "T.A@96.png", "", "", {}, verdict, "said"));
        report << "done\n";
        const TRunRecord result = Read(report.str());
        ASSERT_EQ(result.Tests[0].Pictures.size(), 1u) << VerdictWord(verdict);
        EXPECT_EQ(result.Tests[0].Pictures[0].Verdict, verdict) << report.str();
        EXPECT_EQ(result.Tests[0].Pictures[0].Reference, "said");
    }
}

// The reader tells what it read as it goes: each test's start and end, and each picture once
// its warnings and verdict are in, before the next test's news.
TEST(EventReport, AListenerHearsTestsAndWholePicturesInOrder) {
    // Writes down each call as one line of text, so a single comparison checks the order of the
    // calls, their indexes and what the records held at that moment.
    struct THeard : IEventListener {
        std::vector<std::string> Lines;
        void TestStarted(std::size_t index, const TOutcomeRecord& test) override {
            Lines.push_back("start " + std::to_string(index) + " " + test.Name);
        }
        void TestEnded(std::size_t index, const TOutcomeRecord& test) override {
            Lines.push_back("end " + std::to_string(index) + " " +
                            std::string(WordsOf(test.Outcome).Word));
        }
        // The number of warnings and the verdict are taken at the time of the call. A picture told
        // as soon as its own line was read would show 0 and none here, as they come in later
        // lines.
        void PictureTaken(std::size_t index, const TPictureRecord& picture) override {
            Lines.push_back("picture " + std::to_string(index) + " " + picture.Form + " " +
                            std::to_string(picture.Warnings.size()) + " " +
                            std::string(VerdictWord(picture.Verdict)));
        }
    } heard;
    std::ostringstream report;
    // The failure line comes before the end of A, so the listener already hears FAIL with the end
    // and needs no further call for the outcome.
    report << "TestProgramConsole events 1\nroot\tr\nplan\tT\tA\nplan\tT\tB\nstart\tA\n"
           << "failure\tE\tf.cpp\t3\tm\nend\t1\n";
    WritePictureEvents(report, Picture("TFirst", "A.png", "", "", {"w1", "w2"},
                                       TReferenceVerdict::Matched, "matches"));
    // This picture has no warnings and no reference, so nothing in its own events marks it as
    // complete; it must still be told before the start of B.
    WritePictureEvents(report, Picture("TSecond", "A-2.png", "", ""));
    report << "start\tB\nend\t1\ndone\n";
    TRunRecord result;
    // The listener is passed by address and called while the report is read, so it has to live as
    // long as the reader uses it.
    TEventReader reader(result, &heard);
    EXPECT_TRUE(reader.Feed(report.str()));
    reader.Finish();
    // TFirst is told with its 2 warnings and its verdict before TSecond, and both carry index 0
    // although A has already ended, because B has not started yet.
    EXPECT_EQ(heard.Lines,
              (std::vector<std::string>{"start 0 A", "end 0 FAIL", "picture 0 TFirst 2 matched",
                                        "picture 0 TSecond 0 none", "start 1 B", "end 1 PASS"}));
}

// Tab, newline and carriage return have short escapes, a backslash is doubled, and the other
// control bytes, 0x7F among them, become \x with two lower-case hex digits. The last two bytes are
// the UTF-8 form of one accented letter and pass unchanged, so text beyond ASCII stays readable in
// the stream.
TEST(EventReport, FieldsEscapeEveryControlByte) {
    EXPECT_EQ(EscapeEventField("a\tb\nc\rd\\e\x01\x7F\xC3\xA9"),
              "a\\tb\\nc\\rd\\\\e\\x01\\x7f\xC3\xA9");
}

} // namespace
