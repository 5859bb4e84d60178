// The options of a run at several densities: the lists, job counts and time-outs read, and
// each bad input refused with one sentence; what a child is given of the parent's
// arguments and environment.

#include "../ParseCases.h"
#include "platform/console/CommandLine.h"
#include "platform/console/DensityList.h"
#include "platform/console/DensityRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TextTestRunner;

TEST(DensityOptions, ReadsTheListJobsAndTimeOut) {
    const TOptions options =
        Parse({"--densities=96,120,144,192", "--jobs=3", "--timeout=2.5", "--filter=*Scale*"});
    EXPECT_EQ(options.Densities, (std::vector<int>{96, 120, 144, 192}));
    EXPECT_EQ(options.Jobs, 3);
    // Seconds may carry a fraction and are compared here as whole milliseconds: 2.5 becomes 2500.
    EXPECT_EQ(options.Timeout, std::chrono::milliseconds(2500));
    // Both ends of the accepted range belong to it: 24 and 2400 are taken here, while 23 and 2401
    // are among the refused values of the next test.
    EXPECT_EQ(Parse({"--densities=24,2400"}).Densities, (std::vector<int>{24, 2400}));
    EXPECT_EQ(Parse({"--densities=120"}).Jobs, 0) << "0: as many as there are cores";
    // With no --timeout the value is empty rather than zero, so a caller must test it before use;
    // --timeout=0 itself is refused below.
    EXPECT_FALSE(Parse({"--densities=120"}).Timeout);
}

// The rows cover broken lists (empty, a missing item, a wrong separator, a space, a sign or a
// unit), values out of range or too large for an int, a density given twice, --densities together
// with --density in either order, bad job counts and time-outs, and --jobs or --timeout without
// the --densities they depend on. The words "nan" and "inf" have rows because the usual
// floating-point parsers accept both as numbers.
TEST(DensityOptions, BadInputIsOneSentence) {
    const std::vector<std::vector<std::string_view>> bad = {
        {"--densities="},
        {"--densities"},
        {"--densities=96,"},
        {"--densities=,96"},
        {"--densities=96,,120"},
        {"--densities=96;120"},
        {"--densities=96 ,120"},
        {"--densities=+96"},
        {"--densities=96dpi"},
        {"--densities=abc"},
        {"--densities=23"},
        {"--densities=2401"},
        {"--densities=0"},
        {"--densities=-96"},
        {"--densities=99999999999"},
        {"--densities=96,120,96"},
        {"--densities=96", "--density=120"},
        {"--density=120", "--densities=96"},
        {"--densities=96", "--jobs=0"},
        {"--densities=96", "--jobs=-1"},
        {"--densities=96", "--jobs=two"},
        {"--densities=96", "--jobs="},
        {"--densities=96", "--timeout=0"},
        {"--densities=96", "--timeout=-1"},
        {"--densities=96", "--timeout=soon"},
        {"--densities=96", "--timeout=nan"},
        {"--densities=96", "--timeout=inf"},
        {"--jobs=2"},
        {"--timeout=5"},
    };
    ExpectEachRefusedInOneSentence(bad);
}

// A refusal that advises a list ("such as ...") advises one its reader takes: the option
// with its value on a command line, the bare list in a field of its own (no option named).
TEST(DensityOptions, TheListARefusalAdvisesIsTaken) {
    for (const std::string option : {"--densities", ""}) {
        for (const char* bad : {"", "96,,120", "abc"}) {
            // Stays empty when nothing is thrown, so a bad list that was accepted fails at the
            // search for "such as " below.
            std::string said;
            try {
                ParseDensityList(bad, option);
            } catch (const EUsageError& problem) {
                said = problem.what();
            }
            const std::size_t from = said.find("such as ");
            ASSERT_NE(from, std::string::npos) << "'" << option << "', '" << bad << "': " << said;
            ASSERT_TRUE(said.ends_with('.')) << said;
            // The 8 skips "such as " and the 9 drops the full stop too: in "X such as 96,120." the
            // phrase starts at position 2 of 17 characters, so 6 are taken from position 10, which
            // gives "96,120".
            std::string advice = said.substr(from + 8, said.size() - from - 9);
            if (!option.empty()) {
                ASSERT_TRUE(advice.starts_with(option + "=")) << said;
                // ParseDensityList takes the bare list, so the option's name and its equals sign
                // are cut off first, 12 characters for --densities.
                advice.erase(0, option.size() + 1);
            } else {
                EXPECT_EQ(said.find("--"), std::string::npos) << said;
            }
            EXPECT_EQ(ParseDensityList(advice, option), (std::vector<int>{96, 120, 144, 192}))
                << said;
        }
    }
}

TEST(DensityOptions, TheUsageNamesThem) {
    const std::string usage = UsageText("TestProgramConsole");
    for (const char* option : {"--densities=LIST", "--jobs=N", "--timeout=SECONDS", "--events"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(DensityOptions, AChildGetsTheChoiceOfTestsButNotTheParentsOwnOptionsOrVariables) {
    // The parent writes the one HTML report; the picture options go to every child.
    const std::vector<std::string_view> arguments = {"--densities=96,120",
                                                     "--filter=*Scale*",
                                                     "--jobs=2",
                                                     "--xml=out.xml",
                                                     "--brief",
                                                     "--timeout=9",
                                                     "--list",
                                                     "--events",
                                                     "--html=all.html",
                                                     "--pictures=p",
                                                     "--layout-checks=fail",
                                                     "--pictures-compare=r"};
    // What is passed on keeps its order. The list of densities has to stay with the parent, since
    // a child handed it would be asked for a run at several densities of its own.
    EXPECT_EQ(ChildArguments(arguments),
              (std::vector<std::string>{"--filter=*Scale*", "--pictures=p", "--layout-checks=fail",
                                        "--pictures-compare=r"}));

    const char* const environment[] = {"PATH=/bin",
                                       "XML_OUTPUT_FILE=/tmp/x.xml",
                                       "TEST_TOTAL_SHARDS=2",
                                       "TEST_SHARD_INDEX=1",
                                       "GTEST_TOTAL_SHARDS=2",
                                       "GTEST_SHARD_INDEX=1",
                                       "TEST_SHARD_STATUS_FILE=/tmp/s",
                                       "GTEST_SHARD_STATUS_FILE=/tmp/g",
                                       "TEST_SHARD_INDEXES=kept",
                                       "QT_QPA_PLATFORM=offscreen"};
    // Names are matched whole: TEST_SHARD_INDEX goes, while TEST_SHARD_INDEXES stays although it
    // begins the same way. A child that saw the report or sharding variables could write to the
    // parent's XML file or run only a part of the tests meant for it.
    EXPECT_EQ(ChildEnvironment(environment),
              (std::vector<std::string>{"PATH=/bin", "TEST_SHARD_INDEXES=kept",
                                        "QT_QPA_PLATFORM=offscreen"}));
}

} // namespace
