// Reading the console program's stream of a run at several densities: what the window hears
// of each density's tests, what breaks one density and what breaks the whole stream, and
// lines of kinds the window does not use.

#include "platform/runner/run/DensityStream.h"
#include "RunnerFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using GUITestRunner::IDensityListener;
using GUITestRunner::TDensityStream;
using RunnerTests::StreamHeader;
using TestFramework::TOutcome;
using TestFramework::TOutcomeRecord;
using TestFramework::TPictureRecord;
using TestFramework::TReferenceVerdict;
using TestFramework::TRunRecord;

namespace {

// What a listener heard, one line per event: "start 96 T.A", "end 120 T.B FAIL".
class THeard : public IDensityListener {
public:
    std::vector<std::string> Lines;
    void TestStarted(int density, std::size_t, const TOutcomeRecord& test) override {
        Lines.push_back("start " + std::to_string(density) + ' ' + test.Path());
    }
    void TestEnded(int density, std::size_t, const TOutcomeRecord& test) override {
        Lines.push_back("end " + std::to_string(density) + ' ' + test.Path() + ' ' +
                        std::string(TestFramework::WordsOf(test.Outcome).Word));
    }
    void DensityBroke(int density, const TRunRecord& result) override {
        Lines.push_back("broke " + std::to_string(density) + ' ' + result.Problem);
    }
};

// One child's report of two tests, T.A passing and T.B failing, each line after `prefix`.
std::string ChildLines(const std::string& prefix) {
    std::string text;
    for (const char* line : {"TestProgramConsole events 1", "root\tProg", "plan\tT\tA",
                             "plan\tT\tB", "start\tA", "end\t1000000", "start\tB",
                             "failure\tETestFailure\tt.cpp\t7\tnot 96", "end\t2000000", "done"}) {
        text += prefix + line + '\n';
    }
    return text;
}

// Each line with its line feed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

} // namespace

TEST(DensityStream, TellsEachDensitysTestsAsTheyStartAndEnd) {
    // Two children's lines interleaved as they come, with lines of kinds the window does not
    // know: the stream's own and a child's, as a newer console program may write.
    const std::vector<std::string> a = Lines(ChildLines("density\t96\t"));
    const std::vector<std::string> b = Lines(ChildLines("density\t120\t"));
    std::string stream = StreamHeader + "picture\t96\tA.png\n";
    for (std::size_t i = 0; i < a.size(); ++i) {
        stream += a[i] + b[i];
        if (i == 5) { // after A ended at 96
            // (Its fields are its own business, escapes and all.)
            stream += "density\t96\tlayout\tA\\q\toverlaps\n";
        }
    }
    stream += "done\n";

    // Whole, and a byte at a time: the same.
    for (const bool bytewise : {false, true}) {
        THeard heard;
        TDensityStream reader({96, 120}, heard);
        if (bytewise) {
            for (char c : stream) {
                reader.Feed(std::string_view(&c, 1));
            }
        } else {
            reader.Feed(stream);
        }
        reader.Finish();
        EXPECT_EQ(reader.Problem(), "");
        EXPECT_TRUE(reader.Done());
        EXPECT_EQ(heard.Lines,
                  (std::vector<std::string>{"start 0 T.A", "start 1 T.A", "end 0 T.A PASS",
                                            "end 1 T.A PASS", "start 0 T.B", "start 1 T.B",
                                            "end 0 T.B FAIL", "end 1 T.B FAIL"}));
        const TOutcomeRecord& failed = reader.Results()[1].Tests[1];
        ASSERT_EQ(failed.Problems.size(), 1u);
        EXPECT_EQ(failed.Problems[0].Message, "not 96");
        EXPECT_EQ(failed.Problems[0].File, "t.cpp");
        EXPECT_EQ(failed.Problems[0].Line, 7u);
        EXPECT_EQ(reader.Results()[0].Tests[0].Duration.count(), 1000000);
    }
}

TEST(DensityStream, ADensityThatBrokeIsToldAndTheOthersStand) {
    THeard heard;
    TDensityStream reader({96, 144}, heard);
    const std::string ok = ChildLines("density\t96\t");
    reader.Feed(StreamHeader + ok);
    // 144's child started a test and died; the console program says so at the end, escaped.
    reader.Feed("density\t144\tTestProgramConsole events 1\ndensity\t144\troot\tProg\n"
                "density\t144\tplan\tT\tA\ndensity\t144\tstart\tA\n"
                "problem\t144\tThe run at 144 dpi was killed by signal SIGSEGV\\x21\n"
                "done\n");
    reader.Finish();
    EXPECT_EQ(reader.Problem(), "");
    EXPECT_EQ(reader.Results()[0].Problem, "");
    EXPECT_EQ(reader.Results()[1].Problem, "The run at 144 dpi was killed by signal SIGSEGV!");
    EXPECT_EQ(heard.Lines.back(), "broke 1 The run at 144 dpi was killed by signal SIGSEGV!");
    EXPECT_EQ(reader.Results()[0].Count(TOutcome::Passed), 1);

    // A density's own lines out of order: that density broke, naming the line; the
    // other goes on.
    TDensityStream second({96, 144}, heard);
    second.Feed(StreamHeader +
                "density\t144\tTestProgramConsole events 1\ndensity\t144\troot\tP\n"
                "density\t144\tend\t5\n" +
                ok + "done\n");
    second.Finish();
    EXPECT_EQ(second.Problem(), "");
    EXPECT_EQ(second.Results()[1].Problem,
              "The report of the run at 144 ppi is malformed: line 3: \"end\" while no test is "
              "running.");
    EXPECT_TRUE(second.Results()[0].Problem.empty());
    EXPECT_EQ(second.Results()[0].Tests.size(), 2u);
}

// A density that plans more tests than the window asked for (a console program that is not
// the window's, say) breaks with a sentence, and no more of its plan is kept; the other
// density, which planned what was asked, stands.
TEST(DensityStream, APlanLongerThanAskedBreaksItsDensityAndIsNotKept) {
    std::string stream = StreamHeader + ChildLines("density\t120\t");
    const std::string d = "density\t96\t";
    stream += d + "TestProgramConsole events 1\n" + d + "root\tProg\n";
    for (int i = 0; i < 100000; ++i) {
        stream += d + "plan\tT\tX" + std::to_string(i) + '\n';
    }
    stream += d + "start\tX0\n" + d + "end\t1000\n" + d + "done\ndone\n";
    THeard heard;
    TDensityStream reader({96, 120}, heard, 2);
    reader.Feed(stream);
    reader.Finish();
    EXPECT_EQ(reader.Problem(), "");
    EXPECT_EQ(reader.Results()[0].Problem,
              "The run at 96 ppi planned more than the 2 tests asked for.");
    EXPECT_EQ(reader.Results()[0].Tests.size(), 2u);
    EXPECT_EQ(reader.Results()[0].Count(TOutcome::Passed), 0) << "none of its lines after it";
    EXPECT_EQ(reader.Results()[1].Problem, "");
    EXPECT_EQ(reader.Results()[1].Count(TOutcome::Passed), 1);
    EXPECT_EQ(heard.Lines, (std::vector<std::string>{
                               "start 1 T.A", "end 1 T.A PASS", "start 1 T.B", "end 1 T.B FAIL",
                               "broke 0 The run at 96 ppi planned more than the 2 "
                               "tests asked for."}));
}

TEST(DensityStream, AStreamOutOfShapeIsMalformedAndSaysWhere) {
    struct Case {
        const char* Name;
        std::string Text;
        const char* Problem;
    };
    const Case cases[] = {
        {"empty", "", "line 0: nothing was written"},
        {"usage text", "Usage: TestProgramConsole [options]\n",
         "line 1: not the header \"TestProgramConsole densities events 1\""},
        {"one density's header", "TestProgramConsole events 1\n",
         "line 1: not the header \"TestProgramConsole densities events 1\""},
        {"no done", StreamHeader + "density\t96\tTestProgramConsole events 1\n",
         "line 2: it ends before \"done\""},
        {"cut off", StreamHeader + "density\t96\tTestProgram", "line 2: the last line is cut off"},
        {"unasked density", StreamHeader + "density\t97\tTestProgramConsole events 1\n",
         "line 2: \"97\" is not one of the densities asked for"},
        {"density not a number", StreamHeader + "problem\tx\tbroke\n",
         "line 2: \"x\" is not one of the densities asked for"},
        {"problem without sentence", StreamHeader + "problem\t96\t\n",
         "line 2: a \"problem\" without its sentence"},
        {"broken escape", StreamHeader + "problem\t96\tbad \\q\n",
         "line 2: a \"problem\" without its sentence"},
        {"after done", StreamHeader + "done\ndone\n", "line 3: more after \"done\""},
        {"endless line", StreamHeader + std::string(2 << 20, 'x'), "line 2: a line longer than"},
    };
    for (const Case& c : cases) {
        THeard heard;
        TDensityStream reader({96}, heard);
        reader.Feed(c.Text);
        reader.Finish();
        EXPECT_TRUE(reader.Malformed()) << c.Name;
        EXPECT_TRUE(reader.Problem().starts_with(c.Problem)) << c.Name << ": " << reader.Problem();
        EXPECT_TRUE(heard.Lines.empty()) << c.Name;
    }
}

// Pictures: each density's picture lines go to its record with their warnings and
// reference verdict; a line out of shape is passed over with a sentence (the first hundred
// kept, all counted), and the density's tests and later pictures stand.
TEST(DensityStream, PictureLinesReachTheirDensityAndThoseOutOfShapeArePassedOver) {
    const std::string d = "density\t144\t";
    std::string stream = StreamHeader + d + "TestProgramConsole events 1\n" + d + "root\tProg\n" +
                         d + "plan\tT\tA\n" + d + "plan\tT\tB\n" + d + "start\tA\n" + d +
                         "end\t1000\n";
    for (int i = 0; i < 150; ++i) {
        stream += d + "picture\tTForm\t../A@144.png\t\t\n";
    }
    stream += d + "picture\tTForm\tT.A@144.png\tT.A@144.overlay.png\t\n" + d +
              "warning\tTForm.Edit1 at 144 ppi: clipped\n" + d + "reference\tdiffered\tdiffers\n" +
              d + "start\tB\n" + d + "end\t2000\n" + d + "done\ndone\n";
    THeard heard;
    TDensityStream reader({144}, heard);
    reader.Feed(stream);
    reader.Finish();
    EXPECT_EQ(reader.Problem(), "");
    const TRunRecord& result = reader.Results()[0];
    EXPECT_EQ(result.Problem, "");
    EXPECT_EQ(result.Count(TOutcome::Passed), 2);
    ASSERT_EQ(result.Tests[0].Pictures.size(), 1u);
    EXPECT_TRUE(result.Tests[1].Pictures.empty());
    const TPictureRecord& picture = result.Tests[0].Pictures[0];
    EXPECT_EQ(picture.PictureFile, "T.A@144.png");
    EXPECT_EQ(picture.OverlayFile, "T.A@144.overlay.png");
    EXPECT_EQ(picture.Warnings, (std::vector<std::string>{"TForm.Edit1 at 144 ppi: clipped"}));
    EXPECT_EQ(picture.Reference, "differs");
    EXPECT_EQ(picture.Verdict, TReferenceVerdict::Differed);
    EXPECT_EQ(reader.PictureProblemCount(), 150u);
    ASSERT_EQ(reader.PictureProblems().size(), 100u);
    EXPECT_EQ(reader.PictureProblems()[0],
              "A picture line of the run at 144 ppi was passed over: line 8: \"picture\" names "
              "a file outside its folder.");
}

// A form whose picture could not be written (a full disk) is a picture line naming no file:
// its warnings still reach the density, as the console program's reader takes them, while
// an overlay or diff with no picture is out of shape.
TEST(DensityStream, AFormWithoutAPictureFileKeepsItsWarnings) {
    const std::string d = "density\t96\t";
    const std::string head = StreamHeader + d + "TestProgramConsole events 1\n" + d +
                             "root\tProg\n" + d + "plan\tT\tA\n" + d + "start\tA\n";
    const std::string tail = d + "end\t1000\n" + d + "done\ndone\n";
    {
        THeard heard;
        TDensityStream reader({96}, heard);
        reader.Feed(head + d + "picture\tTForm\t\t\t\n" + d +
                    "warning\tTForm.Label1 at 96 ppi: overlaps\n" + tail);
        reader.Finish();
        EXPECT_EQ(reader.Problem(), "");
        EXPECT_EQ(reader.PictureProblemCount(), 0u);
        const TRunRecord& result = reader.Results()[0];
        ASSERT_EQ(result.Tests[0].Pictures.size(), 1u);
        EXPECT_EQ(result.Tests[0].Pictures[0].PictureFile, "");
        EXPECT_EQ(result.Tests[0].Pictures[0].Warnings,
                  (std::vector<std::string>{"TForm.Label1 at 96 ppi: overlaps"}));
    }
    THeard heard;
    TDensityStream reader({96}, heard);
    reader.Feed(head + d + "picture\tTForm\t\tT.A@96.overlay.png\t\n" + tail);
    reader.Finish();
    EXPECT_EQ(reader.PictureProblemCount(), 1u);
    EXPECT_TRUE(reader.Results()[0].Tests[0].Pictures.empty());
}

// Whatever shape a picture, warning or reference line takes (a byte more or less, a field
// split or joined, a line repeated or moved among the others), it never costs the density
// its results: the stream stays sound and every test keeps its outcome.
TEST(DensityStream, NoPictureLineCostsADensityItsResults) {
    const std::string d = "density\t96\t";
    std::vector<std::string> lines = {"TestProgramConsole events 1", "root\tProg"};
    for (const char* test : {"A", "B", "C"}) {
        lines.push_back(std::string("plan\tT\t") + test);
    }
    for (const char* test : {"A", "B", "C"}) {
        lines.push_back(std::string("start\t") + test);
        lines.push_back("end\t1000");
        lines.push_back(std::string("picture\tTForm\tT.") + test + "@96.png\tT." + test +
                        "@96.overlay.png\t");
        lines.push_back("warning\tTForm.Edit1 at 96 ppi: clipped by \\t 3 px");
        lines.push_back("reference\tdiffered\tdiffers");
    }
    lines.push_back("done");
    const auto isPicture = [](const std::string& line) {
        return line.starts_with("picture\t") || line.starts_with("warning\t") ||
               line.starts_with("reference\t");
    };
    std::mt19937 random(17);
    const std::string bytes = "\t\\/.x0n";
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> mutated = lines;
        for (int change = 0; change < 3; ++change) {
            std::vector<std::size_t> pictures;
            for (std::size_t i = 0; i < mutated.size(); ++i) {
                if (isPicture(mutated[i])) {
                    pictures.push_back(i);
                }
            }
            if (pictures.empty()) {
                break;
            }
            const std::size_t at = pictures[random() % pictures.size()];
            std::string& line = mutated[at];
            const std::size_t where =
                line.find('\t') + 1 + random() % (line.size() - line.find('\t'));
            switch (random() % 5) {
            case 0: // a byte more, after the kind
                line.insert(std::min(where, line.size()), 1, bytes[random() % bytes.size()]);
                break;
            case 1: // a byte less, after the kind
                if (where < line.size()) {
                    line.erase(where, 1);
                }
                break;
            case 2: // the line twice
                mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), line);
                break;
            default: { // the line moved elsewhere after the header
                const std::string moved = line;
                mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
                const std::size_t to = 1 + random() % (mutated.size() - 1);
                mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(to), moved);
            }
            }
        }
        std::string stream = StreamHeader;
        for (const std::string& line : mutated) {
            stream += d + line + '\n';
        }
        stream += "done\n";
        THeard heard;
        TDensityStream reader({96}, heard);
        reader.Feed(stream);
        reader.Finish();
        ASSERT_EQ(reader.Problem(), "") << stream;
        const TRunRecord& result = reader.Results()[0];
        ASSERT_EQ(result.Problem, "") << stream;
        ASSERT_EQ(result.Count(TOutcome::Passed), 3) << stream;
        for (const TOutcomeRecord& test : result.Tests) {
            for (const TPictureRecord& picture : test.Pictures) {
                ASSERT_EQ(picture.PictureFile.find('/'), std::string::npos);
            }
        }
    }
}
