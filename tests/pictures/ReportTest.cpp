// The HTML report: every (test, density) cell with its outcome's word, a test missing at a
// density shown as not run, failures escaped, each distinct picture carried once, the
// physical size computed from the density, a broken density's problem, each reference's
// verdict in its own look, the page's landmark, header scopes and scrolling boxes, and nothing
// a browser would have to fetch or run; a PNG's size read from its header.

#include "platform/report/HtmlReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace report;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TFormPicture Picture(const std::string& test, int width, int height, const std::string& png) {
    TFormPicture picture;
    picture.TestPath = test;
    picture.Form = "TtestForm";
    picture.Width = width;
    picture.Height = height;
    picture.Png = png;
    picture.OverlayPng = png + "-overlay";
    return picture;
}

std::vector<TDensityRun> TwoDensities() {
    TDensityRun at96;
    at96.Density = 96;
    at96.Tests = {
        {"S.TestA", TOutcome::Passed, 1.5, {}},
        {"S.TestB", TOutcome::Failed, 2, {{false, "ETestFailure", "a < b & \"c\"", "s.cpp:3"}}}};
    at96.Pictures = {Picture("S.TestA", 416, 246, "same bytes"),
                     Picture("S.TestB", 416, 246, "same bytes")};
    at96.Pictures[1].Warnings = {"TtestForm.Label1 at 96 ppi: overlaps a sibling: overlaps Edit1"};
    TDensityRun at192;
    at192.Density = 192;
    at192.Tests = {{"S.TestA", TOutcome::Error, 3, {{true, "std::runtime_error", "boom", ""}}}};
    at192.Pictures = {Picture("S.TestA", 832, 492, "other bytes")};
    at192.Pictures[0].Reference =
        "TtestForm differs from its reference at 192 ppi: 5 pixels (0.01 %)";
    at192.Pictures[0].ReferenceFailed = true;
    at192.Pictures[0].DiffPng = "diff bytes";
    return {at96, at192};
}

TEST(HtmlReport, HasACellForEveryTestAtEveryDensityWithItsOutcome) {
    const std::string html = HtmlReport(TwoDensities(), "TestProgram");
    EXPECT_EQ(Count(html, "data-test=\""), 4u);
    EXPECT_NE(html.find("data-test=\"S.TestA\" data-density=\"96\">"), std::string::npos);
    EXPECT_NE(html.find("class=\"cell fail\" data-test=\"S.TestB\" data-density=\"96\""),
              std::string::npos);
    EXPECT_NE(html.find("class=\"cell error\" data-test=\"S.TestA\" data-density=\"192\""),
              std::string::npos);
    // TestB did not run at 192.
    EXPECT_NE(html.find("class=\"cell notrun\" data-test=\"S.TestB\" data-density=\"192\""),
              std::string::npos);
    EXPECT_NE(html.find("1.500 ms"), std::string::npos);
}

// Another name for a page: its title and heading, escaped, and nothing else of it; a page of
// another shape is left as it is.
TEST(HtmlReport, RetitledNamesThePageAnewAndLeavesTheRest) {
    const std::string page = HtmlReport(TwoDensities(), "TestProgramConsole");
    const std::string renamed = Retitled(page, "Test<Program>");
    EXPECT_NE(renamed.find("<title>Test report: Test&lt;Program&gt;</title>"), std::string::npos);
    EXPECT_NE(renamed.find("<h1>Test report: Test&lt;Program&gt;</h1>"), std::string::npos);
    EXPECT_EQ(renamed.find("TestProgramConsole"), std::string::npos);
    EXPECT_EQ(Retitled(renamed, "TestProgramConsole"), page);
    const std::string other = "<!DOCTYPE html>\n<p>Test report: elsewhere</p>\n";
    EXPECT_EQ(Retitled(other, "TestProgram"), other);
}

TEST(HtmlReport, ListsFailuresEscapedWithClassMessageAndPlace) {
    const std::string html = HtmlReport(TwoDensities(), "<run>");
    EXPECT_NE(html.find("<td>96 ppi</td><td>S.TestB</td><td>failure</td><td>ETestFailure</td>"
                        "<td>a &lt; b &amp; &quot;c&quot;</td><td>s.cpp:3</td>"),
              std::string::npos);
    EXPECT_NE(
        html.find("<td>192 ppi</td><td>S.TestA</td><td>error</td><td>std::runtime_error</td>"),
        std::string::npos);
    EXPECT_EQ(html.find("<run>"), std::string::npos);
    EXPECT_NE(html.find("&lt;run&gt;"), std::string::npos);
}

TEST(HtmlReport, CarriesEachDistinctPictureOnceAsADataUri) {
    const std::string html = HtmlReport(TwoDensities(), "run");
    EXPECT_EQ(Count(html, "base64," + Base64("same bytes") + ")"), 1u);
    EXPECT_EQ(Count(html, "base64," + Base64("other bytes") + ")"), 1u);
    EXPECT_EQ(Count(html, "base64," + Base64("diff bytes") + ")"), 1u);
    // Pictures shown: per form, per density, plain and overlay, at real and physical size.
    EXPECT_EQ(Count(html, "data-picture=\"S.TestA@96\""), 4u);
    EXPECT_EQ(Count(html, "data-picture=\"S.TestA@192\""), 5u); // and its diff
}

TEST(HtmlReport, ShowsEachDensityAtItsPixelSizeAndAtOnePhysicalSize) {
    const std::string html = HtmlReport(TwoDensities(), "run");
    EXPECT_NE(html.find("real\" role=\"img\" aria-label=\"TtestForm of S.TestA at 192 ppi\" "
                        "data-picture=\"S.TestA@192\" style=\"width:832px;height:492px\""),
              std::string::npos);
    EXPECT_NE(html.find("physical\" role=\"img\" aria-label=\"TtestForm of S.TestA at 192 ppi\" "
                        "data-picture=\"S.TestA@192\" style=\"width:416px;height:246px\""),
              std::string::npos);
}

TEST(HtmlReport, ShowsWarningsAndReferencesAndNeedsNothingFromOutside) {
    const std::string html = HtmlReport(TwoDensities(), "run");
    EXPECT_NE(html.find("overlaps a sibling: overlaps Edit1"), std::string::npos);
    EXPECT_NE(html.find("differs from its reference at 192 ppi: 5 pixels (0.01 %)"),
              std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    // The overlay is a check box and CSS away.
    EXPECT_NE(html.find(".toggle:checked~.views .over{display:block}"), std::string::npos);
}

// Green is a match only: a reference that is missing compared nothing and is shown so, one
// that differs or could not be read as a failure.
TEST(HtmlReport, EachReferenceVerdictHasItsOwnLookAndOnlyAMatchIsGreen) {
    const struct {
        const char* Reference;
        bool Failed;
        const char* Class;
    } cases[] = {
        {"TtestForm matches its reference at 96 ppi: 0 pixels (0.00 %) differ", false, "refok"},
        {"TtestForm has no reference picture at 96 ppi: refs/S.TestA@96.png", false, "refmissing"},
        // A path may say anything: the verdict is the sentence's start.
        {"TtestForm has no reference picture at 96 ppi: TtestForm matches its reference at 96",
         false, "refmissing"},
        {"TtestForm differs from its reference at 96 ppi: 5 pixels (0.01 %)", true, "refbad"},
        {"TtestForm has no reference picture at 96 ppi: refs/S.TestA@96.png", true, "refbad"},
    };
    for (const auto& c : cases) {
        std::vector<TDensityRun> runs = TwoDensities();
        runs[0].Pictures[0].Reference = c.Reference;
        runs[0].Pictures[0].ReferenceFailed = c.Failed;
        const std::string html = HtmlReport(runs, "run");
        EXPECT_NE(html.find("<li class=\"" + std::string(c.Class) + "\">" +
                            EscapeHtml(c.Reference) + "</li>"),
                  std::string::npos)
            << c.Reference;
    }
}

// What a browser's accessibility check and a narrow window need from the page itself: a
// viewport, the content in one main landmark, each header cell's scope, and each table in a
// box of its own that scrolls sideways, named and reachable from the keyboard.
TEST(HtmlReport, IsOneMainLandmarkWithScopedHeadersAndTablesInScrollingBoxes) {
    const std::string html = HtmlReport(TwoDensities(), "run");
    EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);
    const std::size_t main = html.find("<body>\n<main>\n<h1>");
    ASSERT_NE(main, std::string::npos);
    EXPECT_EQ(Count(html, "<main"), 1u);
    EXPECT_NE(html.find("</main>\n</body>"), std::string::npos);
    EXPECT_EQ(Count(html, "<th"), 6u + 3u + 2u); // failures, matrix columns, matrix rows
    EXPECT_EQ(Count(html, "<th scope=\"col\">"), 6u + 3u);
    EXPECT_EQ(Count(html, "<th scope=\"row\">"), 2u);
    for (const char* table : {"<table class=\"matrix\">", "<table class=\"failures\">"}) {
        const std::size_t at = html.find(table);
        ASSERT_NE(at, std::string::npos) << table;
        const std::size_t box = html.rfind("<div class=\"wide\" role=\"region\" tabindex=\"0\" "
                                           "aria-label=\"",
                                           at);
        ASSERT_NE(box, std::string::npos) << table;
        EXPECT_EQ(html.find('>', box) + 1, at) << table;
    }
    EXPECT_NE(html.find(".wide{overflow-x:auto"), std::string::npos);
}

TEST(HtmlReport, ABrokenDensityShowsItsProblemAtTheTop) {
    std::vector<TDensityRun> runs = TwoDensities();
    runs[1].Problem = "The run at 192 dpi was killed by signal SIGSEGV <core>.";
    const std::string html = HtmlReport(runs, "run");
    const std::size_t problem = html.find("data-problem=\"192\">" + std::string("<svg"));
    ASSERT_NE(problem, std::string::npos);
    EXPECT_LT(problem, html.find("<table class=\"matrix\">"));
    EXPECT_NE(html.find("SIGSEGV &lt;core&gt;.</li>"), std::string::npos);
    EXPECT_EQ(Count(html, "data-problem="), 1u);
}

// A picture's size from its header, as the parent of a run at several densities reads it
// without decoding the picture.
TEST(PngSize, ReadsTheHeaderAndRefusesWhatIsNoPng) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    const auto png = [&](const std::string& chunk, const std::string& size) {
        return signature + std::string("\0\0\0\x0d", 4) + chunk + size +
               std::string("\x08\x06\0\0\0", 5);
    };
    const std::string size624x370("\0\0\x02\x70\0\0\x01\x72", 8);
    EXPECT_EQ(PngSize(png("IHDR", size624x370)), (std::pair{624, 370}));
    EXPECT_EQ(PngSize(png("IHDR", std::string("\x7f\xff\xff\xff\0\0\0\x01", 8))),
              (std::pair{0x7fffffff, 1}));
    const std::string bad[] = {
        "",
        signature,
        png("IHDR", size624x370).substr(0, 23),                // cut in the height
        "GIF89a" + png("IHDR", size624x370).substr(6),         // another format
        png("IDAT", size624x370),                              // no header chunk first
        png("IHDR", std::string("\0\0\0\0\0\0\x01\x72", 8)),   // no width
        png("IHDR", std::string("\x80\0\0\0\0\0\x01\x72", 8)), // beyond the format
    };
    for (const std::string& bytes : bad) {
        EXPECT_FALSE(PngSize(bytes)) << bytes.size();
    }
}

TEST(HtmlReport, Base64MatchesRfc4648) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64(plain), encoded) << plain;
    }
    EXPECT_EQ(Base64(std::string("\xff\x00\x80", 3)), "/wCA");
}

} // namespace
