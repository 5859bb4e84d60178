// The HTML report: every (test, density) cell with its outcome's word, a test missing at a
// density shown as not run, failures escaped, each distinct picture carried once, the
// physical size computed from the density, and nothing a browser would have to fetch or run.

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
