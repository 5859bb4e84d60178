// The HTML report with test names as class templates and generated tests make them: quotes,
// angle brackets and ampersands in a suite's name reach the page escaped wherever the name
// stands, in the text and in every attribute, so that no name can end an attribute or open
// an element.

#include "platform/report/HtmlReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TestFramework;

TEST(HtmlReportNames, ANameWithQuotesAndBracketsIsEscapedInTextAndAttributes) {
    std::vector<TRunRecord> runs(2);
    runs[0].Density = 96;
    runs[1].Density = 120;
    for (TRunRecord& run : runs) {
        TOutcomeRecord test;
        test.ClassPath = "Quote\"d <it> & 'all'";
        test.Name = "TestA";
        test.Density = run.Density;
        test.Outcome = TOutcome::Passed;
        run.Tests.push_back(test);
    }
    const std::string page = report::HtmlReport(runs, "run");
    const std::string escaped = "Quote&quot;d &lt;it&gt; &amp; &apos;all&apos;.TestA";
    EXPECT_EQ(page.find("Quote\""), std::string::npos) << page;
    EXPECT_EQ(page.find("<it>"), std::string::npos) << page;
    for (const int density : {96, 120}) {
        EXPECT_NE(page.find("data-test=\"" + escaped + "\" data-density=\"" +
                            std::to_string(density) + "\""),
                  std::string::npos)
            << density;
    }
    EXPECT_NE(page.find("<th scope=\"row\">" + escaped + "</th>"), std::string::npos);
}

} // namespace
