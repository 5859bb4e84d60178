// TestProgramConsole --layout-checks=fail on the program's own suite, as CI runs it: it fails
// only where the form really is wrong at that density (Label1, grown to its minimum width,
// over Edit1 below the design density; Label3's text a pixel too wide for it at 125), never
// for the sizes the constraint tests leave by design, and at the design density it passes.

#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr const char* DensityFailure = "TestFramework::ETestFailure: Design time PixelsPerInch";

// Each failed test and the first line of its failure, read from the console's lines.
std::map<std::string, std::string> FailuresOf(const std::string& out) {
    std::map<std::string, std::string> failures;
    const std::vector<std::string> lines = Lines(out);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].starts_with("FAIL  ")) {
            const std::string test = lines[i].substr(6, lines[i].find(" (") - 6);
            const std::string& message = lines[i + 1];
            failures[test] = message.substr(message.find_first_not_of(' '));
        }
    }
    return failures;
}

struct TCase {
    int Density;
    // The tests that fail for their layout, and how each failure begins.
    std::vector<std::string> LayoutFailures;
    const char* Failure;
};

const TCase Cases[] = {
    {96,
     {"TestScaleLabel"},
     "TestFramework::ETestFailure: Layout: TtestForm.Label1 at 96 ppi: overlaps a sibling: "
     "overlaps Edit1 by 24 × 24 px at (109, 35)"},
    {120, {}, ""},
    {125,
     {"TestChangeConstraints", "TestScaleLabel", "TestScaleEdit", "TestScaleLabeledEdit",
      "TestScaleGroupBox", "TestFuncScale"},
     "TestFramework::ETestFailure: Layout: TtestForm.Label3 at 125 ppi: text clipped: "
     "\"Designed at 120 pixels per inch, shown at the display's density.\" needs "},
    {144, {}, ""},
    {168, {}, ""},
    {192, {}, ""},
};

TEST(LayoutChecksProgram, FailOnlyWhereTheFormIsReallyWrong) {
    for (const TCase& c : Cases) {
        const std::string at = std::to_string(c.Density);
        SCOPED_TRACE(at + " ppi");
        const TConsoleRun run =
            Start({"--density=" + QString::number(c.Density), "--layout-checks=fail", "--brief"});
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(Contains(run.out, "size outside its constraints")) << run.out;
        std::map<std::string, std::string> failures = FailuresOf(run.out);
        // The suite's own density check fails away from 120, by design.
        if (c.Density != 120) {
            EXPECT_TRUE(failures["TTestUnitAppl.TestDsgnVsRtmPPI"].starts_with(DensityFailure))
                << run.out;
            failures.erase("TTestUnitAppl.TestDsgnVsRtmPPI");
        }
        for (const std::string& test : c.LayoutFailures) {
            const std::string path = "TTestUnitAppl." + test;
            EXPECT_TRUE(failures[path].starts_with(c.Failure)) << test << ": " << failures[path];
            failures.erase(path);
        }
        EXPECT_TRUE(failures.empty()) << failures.begin()->first << ": " << run.out;
        EXPECT_EQ(run.exitCode, c.Density == 120 ? 0 : 1) << run.out;
    }
}

} // namespace
