// Numbers a run writes stay "0.030" under a locale with a decimal comma: Qt sets the C
// locale from the environment, and printf-style formatting would then write "0,030",
// which CI readers of reports and logs reject. scripts/install-deps.sh makes de_DE.UTF-8.

#include "platform/console/TextPrinter.h"
#include "platform/testing/JUnitReport.h"
#include "tests/console/SampleTests.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

namespace {

class DecimalComma : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                break;
            }
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        ASSERT_STREQ(probe, "0,5") << "no locale with a decimal comma: run scripts/install-deps.sh";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous.c_str()); }
    std::string previous;
};

TEST_F(DecimalComma, ConsoleLinesSummaryAndReportWriteAPoint) {
    const auto tree = sampletests::Tree();
    std::ostringstream out;
    std::string report;
    TextTestRunner::TTextPrinter printer(out, false);
    TestFramework::TJUnitReporter reporter([&](std::string_view xml) { report = xml; });
    TestFramework::TTestResult result;
    result.AddListener(&printer);
    result.AddListener(&reporter);
    result.Run(*tree);

    const std::string text = out.str();
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(PASS  TSample\.TestSleeps \([0-9]+\.[0-9]{3} ms\))")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(errors? \([0-9]+\.[0-9]{3} s\)\n$)")))
        << text;
    // At least the 20 ms it slept, however long a loaded machine took beyond that.
    std::smatch time;
    ASSERT_TRUE(std::regex_search(
        report, time,
        std::regex(R"re(name="TestSleeps" classname="TSample" time="([0-9]+\.[0-9]{3})")re")))
        << report;
    double seconds = 0; // from_chars: strtod would read the comma locale set above
    const std::string digits = time[1].str();
    std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    EXPECT_GE(seconds, 0.020) << report;
    EXPECT_EQ(text.find(','), text.find(", ")) << "a comma only between words: " << text;
    EXPECT_FALSE(std::regex_search(report, std::regex(R"(time="[0-9]+,)"))) << report;
}

} // namespace
