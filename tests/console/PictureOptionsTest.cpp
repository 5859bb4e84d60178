// The console runner's picture options: what each sets, when forms are pictured and layout
// checked, and bad values refused in one sentence.

#include "ParseCases.h"
#include "platform/console/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TextTestRunner;

TEST(PictureOptions, ReadsEveryOption) {
    // Strict comparison is given together with --pictures-compare because on its own it is
    // refused, as the bad values below show. Parse gets no variables here, so the environment
    // lookup it hands over finds nothing.
    const TOptions options =
        Parse({"--pictures=out", "--pictures-record=refs", "--pictures-compare=old",
               "--pictures-compare-strict", "--pictures-tolerance=2.5", "--layout-checks=fail",
               "--html=report.html"});
    EXPECT_EQ(options.PicturesDir, "out");
    EXPECT_EQ(options.PicturesRecordDir, "refs");
    EXPECT_EQ(options.PicturesCompareDir, "old");
    EXPECT_TRUE(options.PicturesCompareStrict);
    EXPECT_DOUBLE_EQ(options.PicturesTolerance, 2.5);
    EXPECT_EQ(options.LayoutChecks, TOptions::TLayoutChecks::Fail);
    EXPECT_EQ(options.HtmlPath, "report.html");
}

TEST(PictureOptions, FormsArePicturedAndCheckedOnlyWhenAnOptionAsks) {
    struct Case {
        std::vector<std::string_view> Arguments;
        bool Pictures;
        bool Checks;
    };
    // An output that shows pictures turns on both answers, and so does asking for layout checks
    // alone: "--layout-checks=warn" also pictures the forms. "off" stops only the checks, so with
    // "--pictures=out" the result is true, false.
    const Case cases[] = {
        {{}, false, false},
        {{"--density=96", "--xml=x.xml"}, false, false},
        {{"--pictures=out"}, true, true},
        {{"--html=r.html"}, true, true},
        {{"--pictures-compare=refs"}, true, true},
        {{"--layout-checks=warn"}, true, true},
        {{"--layout-checks=off"}, false, false},
        {{"--pictures=out", "--layout-checks=off"}, true, false},
    };
    for (const Case& c : cases) {
        const TOptions options = Parse(c.Arguments);
        // Only the first argument labels a failure, and an empty command line has none to index.
        const std::string shown = c.Arguments.empty() ? "(none)" : std::string(c.Arguments[0]);
        EXPECT_EQ(options.PicturesForms(), c.Pictures) << shown;
        EXPECT_EQ(options.ChecksLayout(), c.Checks) << shown;
    }
    // The tolerance that applies when no option sets one.
    EXPECT_DOUBLE_EQ(Parse({}).PicturesTolerance, 0.1);
}

TEST(PictureOptions, BadValuesAreOneSentence) {
    // Each inner list is one whole command line. The tolerances fail in different ways: "abc" is
    // no number, -1 and 101 are out of range, and "1%" has a character left over.
    const std::vector<std::vector<std::string_view>> bad = {
        {"--pictures"},
        {"--pictures="},
        {"--pictures-record="},
        {"--pictures-compare"},
        {"--pictures-tolerance=abc"},
        {"--pictures-tolerance=-1"},
        {"--pictures-tolerance=101"},
        {"--pictures-tolerance=1%"},
        {"--layout-checks=maybe"},
        {"--layout-checks="},
        {"--pictures-compare-strict"},
        {"--html="},
    };
    ExpectEachRefusedInOneSentence(bad);
}

TEST(PictureOptions, UsageNamesEveryOption) {
    const std::string usage = UsageText("TestProgramConsole");
    // The placeholders are part of the match, so rewording DIR or PERCENT in the usage text fails
    // here.
    for (const char* option :
         {"--pictures=DIR", "--layout-checks=off|warn|fail", "--pictures-record=DIR",
          "--pictures-compare=DIR", "--pictures-tolerance=PERCENT", "--pictures-compare-strict",
          "--html=FILE"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
