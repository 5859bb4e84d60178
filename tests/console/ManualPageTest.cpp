// TestProgramConsole(1) describes every option and variable that --help names, so that
// the manual page cannot fall behind the command line.

#include "platform/console/CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(ManualPage, DescribesEveryOptionAndVariableOfTheUsageText) {
    std::ifstream file(CONSOLE_MANUAL_PAGE);
    ASSERT_TRUE(file) << CONSOLE_MANUAL_PAGE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string page = text.str();

    const std::string usage = TextTestRunner::UsageText("TestProgramConsole");
    std::set<std::string> names;
    const std::regex name("--[a-z]+|\\b[A-Z][A-Z_]*_[A-Z]+\\b");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), name);
         it != std::sregex_iterator(); ++it) {
        names.insert(it->str());
    }
    ASSERT_GE(names.size(), 10u) << usage;
    for (std::string wanted : names) {
        // troff writes a hyphen that must stay one as "\-".
        if (wanted.starts_with("--")) {
            wanted = "\\-\\-" + wanted.substr(2);
        }
        EXPECT_NE(page.find(wanted), std::string::npos) << wanted << " is not in the page";
    }
}

} // namespace
