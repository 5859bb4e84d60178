// README's console examples are the program's own output: the text block that starts with
// "$ build/app/TestProgramConsole ..." is run as written and compared line by line (times
// aside), the XML example must appear in the report that command writes, and every place
// README names in suite/scalingTests.cpp is the place the program reports.

#include "../common/Files.h"
#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Durations differ from run to run; everything else must not.
std::string WithoutTimes(const std::string& text) {
    static const std::regex time(R"(\([0-9]+\.[0-9]{3} (ms|s)\)|time="[0-9]+\.[0-9]{3}")");
    return std::regex_replace(text, time, "<time>");
}

// The fenced block of `language` whose first line starts with `start`, without its fences.
std::string FencedBlock(const std::string& readme, const std::string& language,
                        const std::string& start) {
    const std::string fence = "```" + language + "\n" + start;
    const std::size_t begin = readme.find(fence);
    if (begin == std::string::npos) {
        return {};
    }
    const std::size_t body = begin + 4 + language.size();
    return readme.substr(body, readme.find("```", body) - body);
}

const std::string command = "$ build/app/TestProgramConsole";

TEST(Readme, TheConsoleExampleIsWhatTheProgramPrints) {
    const std::string readme = ReadFile(README_FILE);
    const std::string block = FencedBlock(readme, "text", command);
    ASSERT_FALSE(block.empty()) << "README has no ```text block starting with " << command;
    const std::string commandLine = block.substr(0, block.find('\n'));
    const QStringList arguments =
        QString::fromStdString(commandLine.substr(command.size())).split(' ', Qt::SkipEmptyParts);
    const std::string shown = block.substr(commandLine.size() + 1);
    const std::string printed = Start(arguments).out;
    EXPECT_EQ(WithoutTimes(shown), WithoutTimes(printed))
        << "README's example and the program part ways; the program prints:\n"
        << commandLine << '\n'
        << printed;
}

TEST(Readme, TheXmlExampleIsPartOfTheReportAndEveryPlaceIsTheProgramsOwn) {
    const std::string readme = ReadFile(README_FILE);
    const std::string example = FencedBlock(readme, "xml", "<testcase");
    ASSERT_FALSE(example.empty());
    QTemporaryDir folder;
    const QString report = folder.filePath("report.xml");
    const std::string printed = Start({"--density=96", "--xml=" + report}).out;
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string xml = WithoutTimes(file.readAll().toStdString());
    // Line by line, indentation aside, in order and together.
    std::string trimmed;
    for (std::string line : Lines(WithoutTimes(example))) {
        trimmed += line.erase(0, line.find_first_not_of(' ')) + '\n';
    }
    std::string reportTrimmed;
    for (std::string line : Lines(xml)) {
        reportTrimmed += line.erase(0, line.find_first_not_of(' ')) + '\n';
    }
    EXPECT_NE(reportTrimmed.find(trimmed), std::string::npos)
        << "README's XML example is not in the report:\n"
        << xml;

    const std::regex place(R"(suite/scalingTests\.cpp:[0-9]+)");
    std::smatch actual;
    ASSERT_TRUE(std::regex_search(printed, actual, place)) << printed;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), place);
         it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(it->str(), actual.str()) << "README names a place the program does not";
    }
}

} // namespace
