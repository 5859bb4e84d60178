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
using namespace TestFramework;

// Matches may overlap, because each search resumes one character past the start of the last hit:
// "aa" in "aaa" counts 2. The markers counted below cannot overlap themselves, so for them this is
// the plain number of occurrences.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TPictureRecord Picture(const std::string& test, int width, int height, const std::string& png) {
    TPictureRecord picture;
    picture.TestPath = test;
    picture.Form = "TtestForm";
    picture.Width = width;
    picture.Height = height;
    picture.Png = png;
    picture.OverlayPng = png + "-overlay";
    return picture;
}

TOutcomeRecord Row(const char* path, TOutcome outcome, double ms,
                   std::vector<TProblem> problems = {}) {
    TOutcomeRecord row;
    const std::string_view whole(path);
    row.ClassPath = whole.substr(0, whole.rfind('.'));
    row.Name = whole.substr(whole.rfind('.') + 1);
    row.Outcome = outcome;
    row.Duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double, std::milli>(ms));
    row.Problems = std::move(problems);
    return row;
}

std::vector<TRunRecord> TwoDensities() {
    TRunRecord at96;
    at96.Density = 96;
    at96.Tests = {Row("S.TestA", TOutcome::Passed, 1.5),
                  Row("S.TestB", TOutcome::Failed, 2,
                      {{TFailureKind::Failure, "ETestFailure", "a < b & \"c\"", "s.cpp", 3}})};
    at96.Tests[0].Pictures = {Picture("", 416, 246, "same bytes")};
    at96.Tests[1].Pictures = {Picture("", 416, 246, "same bytes")};
    at96.Tests[1].Pictures[0].Warnings = {
        "TtestForm.Label1 at 96 ppi: overlaps a sibling: overlaps Edit1"};
    TRunRecord at192;
    at192.Density = 192;
    at192.Tests = {Row("S.TestA", TOutcome::Error, 3,
                       {{TFailureKind::Error, "std::runtime_error", "boom", "", 0}})};
    at192.Tests[0].Pictures = {Picture("", 832, 492, "other bytes")};
    TPictureRecord& differed = at192.Tests[0].Pictures[0];
    differed.Reference = "TtestForm differs from its reference at 192 ppi: 5 pixels (0.01 %)";
    differed.Verdict = TReferenceVerdict::Differed;
    differed.DiffPng = "diff bytes";
    return {at96, at192};
}

TEST(HtmlReport, HasACellForEveryTestAtEveryDensityWithItsOutcome) {
    const std::string html = HtmlReport(TwoDensities(), "TestProgram");
    // 2 tests x 2 densities = 4 cells, although the runs hold only three results.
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
    // The message in the data is a < b & "c", so this one row covers the escaping of the angle
    // bracket, the ampersand and the quotes.
    EXPECT_NE(html.find("<td>96 ppi</td><td>S.TestB</td><td>failure</td><td>ETestFailure</td>"
                        "<td>a &lt; b &amp; &quot;c&quot;</td><td>s.cpp:3</td>"),
              std::string::npos);
    EXPECT_NE(
        html.find("<td>192 ppi</td><td>S.TestA</td><td>error</td><td>std::runtime_error</td>"),
        std::string::npos);
    // The title has to be absent raw as well as present escaped, since a page could hold both.
    EXPECT_EQ(html.find("<run>"), std::string::npos);
    EXPECT_NE(html.find("&lt;run&gt;"), std::string::npos);
}

TEST(HtmlReport, CarriesEachDistinctPictureOnceAsADataUri) {
    const std::string html = HtmlReport(TwoDensities(), "run");
    // The closing parenthesis ties the match to the end of a url(...) value, so longer data that
    // merely begins alike is not counted.
    EXPECT_EQ(Count(html, "base64," + Base64("same bytes") + ")"), 1u);
    EXPECT_EQ(Count(html, "base64," + Base64("other bytes") + ")"), 1u);
    EXPECT_EQ(Count(html, "base64," + Base64("diff bytes") + ")"), 1u);
    // Pictures shown: per form, per density, plain and overlay, at real and physical size.
    EXPECT_EQ(Count(html, "data-picture=\"S.TestA@96\""), 4u);
    // Plain and overlay at two sizes make 4; the diff, set only for this picture, adds one.
    EXPECT_EQ(Count(html, "data-picture=\"S.TestA@192\""), 5u); // and its diff
}

TEST(HtmlReport, ShowsEachDensityAtItsPixelSizeAndAtOnePhysicalSize) {
    const std::string html = HtmlReport(TwoDensities(), "run");
    EXPECT_NE(html.find("real\" role=\"img\" aria-label=\"TtestForm of S.TestA at 192 ppi\" "
                        "data-picture=\"S.TestA@192\" style=\"width:832px;height:492px\""),
              std::string::npos);
    // Physical size is pixels x 96 / density: 832 x 96 / 192 = 416 and 492 x 96 / 192 = 246, the
    // very size of the 96 ppi picture.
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
    // Stricter than a search for links: even a namespace attribute on an inline svg would fail
    // here.
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    // The overlay is a check box and CSS away.
    EXPECT_NE(html.find(".toggle:checked~.views .over{display:block}"), std::string::npos);
}

// Green is a match only: the verdict decides the look and the word, never the sentence, so
// a missing reference whose path reads like a match is still missing.
TEST(HtmlReport, EachReferenceVerdictHasItsOwnLookAndOnlyAMatchIsGreen) {
    const struct {
        TReferenceVerdict Verdict;
        const char* Reference;
        const char* Class;
        const char* Word;
    } cases[] = {
        {TReferenceVerdict::Matched,
         "TtestForm matches its reference at 96 ppi: 0 pixels (0.00 %) differ", "refok", "Matched"},
        {TReferenceVerdict::Missing, "TtestForm has no reference picture at 96 ppi: refs/x.png",
         "refmissing", "Missing"},
        {TReferenceVerdict::Missing,
         "TtestForm has no reference picture at 96 ppi: TtestForm matches its reference at 96",
         "refmissing", "Missing"},
        {TReferenceVerdict::Missing, "TtestForm matches its reference at 96 ppi: (a lie)",
         "refmissing", "Missing"},
        {TReferenceVerdict::Differed, "TtestForm differs from its reference at 96 ppi: 5 pixels",
         "refbad", "Differed"},
        {TReferenceVerdict::Unusable, "The reference refs/x.png is not a PNG picture.", "refbad",
         "Unusable"},
        {TReferenceVerdict::Recorded, "TtestForm recorded as its reference at 96 ppi: refs/x.png",
         "refmissing", "Recorded"},
    };
    for (const auto& c : cases) {
        std::vector<TRunRecord> runs = TwoDensities();
        runs[0].Tests[0].Pictures[0].Reference = c.Reference;
        runs[0].Tests[0].Pictures[0].Verdict = c.Verdict;
        const std::string html = HtmlReport(runs, "run");
        EXPECT_NE(html.find("<li class=\"" + std::string(c.Class) + "\" data-verdict=\"" + c.Word +
                            "\"><b>" + c.Word + ":</b> " + EscapeHtml(c.Reference) + "</li>"),
                  std::string::npos)
            << c.Reference;
        EXPECT_EQ(std::string(c.Class) == "refok",
                  html.find("class=\"refok\"") != std::string::npos)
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
    std::vector<TRunRecord> runs = TwoDensities();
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
    // Builds the start of a PNG: 8 signature bytes, the chunk length 13, 4 bytes of chunk type, 8
    // of width and height, 5 more header bytes; 29 in all, with no checksum. The explicit string
    // lengths are needed because a literal would otherwise end at its first zero byte.
    const auto png = [&](const std::string& chunk, const std::string& size) {
        return signature + std::string("\0\0\0\x0d", 4) + chunk + size +
               std::string("\x08\x06\0\0\0", 5);
    };
    // Big-endian, four bytes each: 0x0270 = 624 and 0x0172 = 370.
    const std::string size624x370("\0\0\x02\x70\0\0\x01\x72", 8);
    EXPECT_EQ(PngSize(png("IHDR", size624x370)), (std::pair{624, 370}));
    // The largest width accepted; one more, 0x80000000, is among the refused below.
    EXPECT_EQ(PngSize(png("IHDR", std::string("\x7f\xff\xff\xff\0\0\0\x01", 8))),
              (std::pair{0x7fffffff, 1}));
    // Each entry breaks one thing and keeps the rest valid. The height ends at byte 8 + 4 + 4 + 8
    // = 24, so 23 bytes lack just its last one; the GIF entry overwrites only the first six
    // signature bytes.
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
    // Lengths 0 to 6 go twice through each remainder modulo 3, and so through two, one and no
    // padding characters.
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
    // Bytes above 0x7f and a zero byte inside: the bits 111111 110000 000010 000000 are 63, 48, 2
    // and 0, hence "/wCA". The length 3 keeps the zero from ending the string, and a sign-extended
    // byte would spoil the neighbouring digits.
    EXPECT_EQ(Base64(std::string("\xff\x00\x80", 3)), "/wCA");
}

} // namespace
