// The options of a run's order and colour as read: the colour each combination of --color,
// a terminal and the users' conventions gives (the program tests reach a terminal only where
// util-linux's script is installed), and the seeds a shuffled run takes.

#include "ParseCases.h"
#include "platform/console/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TextTestRunner;

// Hands argument lists to the parser in process, with the variables and the terminal flag supplied
// as plain values, so neither a real terminal nor the caller's environment decides a result. The
// first test walks a table of such inputs. The second checks seeds, the step from one seed to the
// next and the refusal of bad combinations.
TEST(RunOptions, ColourFollowsTheOptionTheTerminalAndTheConventions) {
    const struct {
        const char* description;
        // Views are enough here: they point at string literals, which outlive the table.
        std::vector<std::string_view> arguments;
        TVariables variables;
        bool terminal;
        // The rows fix a precedence: --events beats --color=always, the last --color wins, and
        // under auto a non-empty NO_COLOR beats CLICOLOR_FORCE, which beats TERM=dumb and a
        // missing terminal.
        bool coloured;
    } cases[] = {
        {"a terminal", {}, {{"TERM", "xterm"}}, true, true},
        {"a terminal, no TERM", {}, {}, true, true},
        {"no terminal", {}, {{"TERM", "xterm"}}, false, false},
        {"TERM=dumb", {}, {{"TERM", "dumb"}}, true, false},
        {"NO_COLOR", {}, {{"NO_COLOR", "1"}}, true, false},
        {"NO_COLOR empty", {}, {{"NO_COLOR", ""}}, true, true},
        {"CLICOLOR_FORCE without a terminal", {}, {{"CLICOLOR_FORCE", "1"}}, false, true},
        {"CLICOLOR_FORCE over TERM=dumb",
         {},
         {{"CLICOLOR_FORCE", "yes"}, {"TERM", "dumb"}},
         false,
         true},
        {"CLICOLOR_FORCE=0", {}, {{"CLICOLOR_FORCE", "0"}}, false, false},
        {"CLICOLOR_FORCE empty", {}, {{"CLICOLOR_FORCE", ""}}, false, false},
        {"NO_COLOR over CLICOLOR_FORCE",
         {},
         {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}},
         true,
         false},
        {"always", {"--color=always"}, {{"NO_COLOR", "1"}, {"TERM", "dumb"}}, false, true},
        {"never", {"--color=never"}, {{"CLICOLOR_FORCE", "1"}}, true, false},
        {"the last --color", {"--color=never", "--color=auto"}, {}, true, true},
        {"events", {"--color=always", "--events"}, {}, true, false},
    };
    for (const auto& test : cases) {
        const TOptions options =
            ParseCommandLine(test.arguments, EnvironmentOf(test.variables), test.terminal);
        EXPECT_EQ(options.Colour, test.coloured) << test.description;
    }
}

TEST(RunOptions, AShuffledRunAlwaysHasASeedInRange) {
    EXPECT_EQ(Parse({"--shuffle", "--seed=42"}).Seed, 42u);
    EXPECT_EQ(Parse({"--shuffle", "--seed=99999"}).Seed, 99999u);
    // A missing seed and --seed=0 both leave the choice to the parser, so just the range can be
    // checked.
    for (const std::vector<std::string_view>& chosen :
         {std::vector<std::string_view>{"--shuffle"}, {"--shuffle", "--seed=0"}}) {
        const TOptions options = Parse(chosen);
        // Fatal, because the next lines dereference the optional.
        ASSERT_TRUE(options.Seed.has_value());
        EXPECT_GE(*options.Seed, 1u);
        EXPECT_LE(*options.Seed, MaxSeed);
    }
    EXPECT_FALSE(Parse({}).Seed.has_value());
    EXPECT_EQ(NextSeed(1), 2u);
    // The step wraps to 1, not 0, since 0 as an option asks for a chosen seed.
    EXPECT_EQ(NextSeed(MaxSeed), 1u);
    // 10000 is the largest count accepted; 10001 is refused below.
    EXPECT_EQ(Parse({"--repeat=10000", "--fail-fast", "--break-on-failure"}).Repeat, 10000);
    // Each inner list is one command line. --seed=1 is in range and fails for want of --shuffle.
    ExpectEachRefusedInOneSentence({{"--repeat=0"},
                                    {"--repeat=10001"},
                                    {"--shuffle", "--seed=100000"},
                                    {"--seed=1"},
                                    {"--color=yes"},
                                    {"--repeat=2", "--events"},
                                    {"--repeat=2", "--densities=96"}});
}

} // namespace
