// The console runner's options and sharding variables: what they choose, precedence, and
// the inputs refused with one sentence.

#include "platform/console/CommandLine.h"
#include "ParseCases.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace TextTestRunner;

// One line sets five options at once, then an empty line shows the value each has when nothing is
// given.
TEST(CommandLine, ReadsEveryOption) {
    const TOptions options =
        Parse({"--list", "--brief", "--filter=A.*-A.B", "--xml=out.xml", "--density=144"});
    EXPECT_TRUE(options.List);
    EXPECT_TRUE(options.Brief);
    EXPECT_FALSE(options.Help);
    // The part after the dash takes tests out again: A.C and A.B both match "A.*", but A.B also
    // matches the exclusion and is dropped.
    EXPECT_TRUE(options.Filter.Matches("A.C"));
    EXPECT_FALSE(options.Filter.Matches("A.B"));
    EXPECT_EQ(options.XmlPath, "out.xml");
    EXPECT_EQ(options.Density, 144);
    // Without shard variables the whole run counts as a single shard.
    EXPECT_EQ(options.Shard.Total, 1);

    const TOptions none = Parse({});
    EXPECT_FALSE(none.List || none.Brief || none.Help);
    // An omitted density stays unset instead of turning into a number, so it can be told from one
    // that was given.
    EXPECT_FALSE(none.Density.has_value());
    EXPECT_EQ(none.XmlPath, "");
    EXPECT_TRUE(none.Filter.Matches("Any.Test"));
}

// The option beats the variable, and a variable that is set but empty leaves the path empty, just
// as if it were unset.
TEST(CommandLine, TheReportPathComesFromXmlOutputFileWhenNotGiven) {
    const TVariables bazel = {{"XML_OUTPUT_FILE", "/tmp/test.xml"}};
    EXPECT_EQ(Parse({}, bazel).XmlPath, "/tmp/test.xml");
    EXPECT_EQ(Parse({"--xml=mine.xml"}, bazel).XmlPath, "mine.xml");
    EXPECT_EQ(Parse({}, {{"XML_OUTPUT_FILE", ""}}).XmlPath, "");
}

// The settings file's range: beyond 2400 the forms' pictures alone take gigabytes.
TEST(CommandLine, TheDensityIsTakenFrom24To2400) {
    // Both ends belong to the range; the neighbours 23 and 2401 are among the refused inputs of
    // BadUsageIsOneSentence.
    EXPECT_EQ(Parse({"--density=24"}).Density, 24);
    EXPECT_EQ(Parse({"--density=2400"}).Density, 2400);
    try {
        Parse({"--density=40000"});
        // Reached when Parse returns normally; without it an accepted value would let the test
        // pass unnoticed.
        ADD_FAILURE() << "accepted 40000";
    } catch (const EUsageError& problem) {
        EXPECT_STREQ(problem.what(), "--density needs a whole number of pixels per inch from 24 "
                                     "to 2400, not \"40000\".");
    }
}

// Bazel passes --test_filter as TESTBRIDGE_TEST_ONLY; GoogleTest reads it as the default
// of its filter, which the command line overrides.
TEST(CommandLine, TestBridgeTestOnlyIsTheFilterUnlessOneIsGiven) {
    // Each row gives the command line, the variable's value, one test path, and whether the
    // resulting filter should choose that path.
    struct Case {
        std::vector<std::string_view> arguments;
        const char* bridge; // null: not set
        const char* path;
        bool chosen;
    };
    const Case cases[] = {
        {{}, "A.*", "A.B", true},
        {{}, "A.*", "C.D", false},
        {{}, "*-A.B", "A.B", false},
        {{}, "", "C.D", true}, // set but empty: every test
        {{}, nullptr, "C.D", true},
        {{"--filter=C.*"}, "A.*", "C.D", true},
        {{"--filter=C.*"}, "A.*", "A.B", false},
    };
    for (const Case& c : cases) {
        TVariables variables;
        // A null leaves the variable out of the map altogether, which keeps "unset" and "set but
        // empty" apart as two separate cases.
        if (c.bridge != nullptr) {
            variables["TESTBRIDGE_TEST_ONLY"] = c.bridge;
        }
        EXPECT_EQ(Parse(c.arguments, variables).Filter.Matches(c.path), c.chosen)
            << (c.bridge ? c.bridge : "(unset)") << " on " << c.path;
    }
    // A filter from the environment is checked like one from the command line, and the message has
    // to name the variable, since the user may never have typed the filter there.
    try {
        Parse({}, {{"TESTBRIDGE_TEST_ONLY", "A::B"}});
        ADD_FAILURE() << "accepted a malformed TESTBRIDGE_TEST_ONLY";
    } catch (const EUsageError& problem) {
        // rfind with position 0 can match at the very start or not at all, so this compares the
        // beginning of the message and leaves the rest of its wording free.
        EXPECT_EQ(std::string(problem.what())
                      .rfind("In TESTBRIDGE_TEST_ONLY (Bazel's "
                             "--test_filter), the filter \"A::B\"",
                             0),
                  0u)
            << problem.what();
    }
}

// Five arguments give four names: the second B.b is dropped and the rest are sorted by character,
// so "B.b" comes before "Back" because '.' sorts before 'a'.
TEST(CommandLine, TestNamesArePathsAsListedSortedOnce) {
    const TOptions options = Parse({"--test=B.b", "--test=A <1>.a", "--test=B.b",
                                    "--test=Back\\slash.x", "--test=Esc\\x1b.y\\x1b"});
    // The four typed characters \x1b become the single escape byte, while the backslash in
    // "Back\slash" begins no such sequence and stays as it is.
    EXPECT_EQ(options.Tests,
              (std::vector<std::string>{"A <1>.a", "B.b", "Back\\slash.x", "Esc\x1b.y\x1b"}));
}

// The rows cover unknown options, stray words, values missing, empty or given where none belongs,
// malformed filters, and densities that are not whole numbers or lie outside the range.
TEST(CommandLine, BadUsageIsOneSentence) {
    const std::vector<std::vector<std::string_view>> bad = {
        {"--frobnicate"},    {"extra"},
        {"--list=yes"},      {"--filter"},
        {"--filter="},       {"--filter=A::B"},
        {"--xml"},           {"--xml="},
        {"--density=0"},     {"--density=-96"},
        {"--density=abc"},   {"--density=96dpi"},
        {"--density="},      {"--density=99999999999"},
        {"--test"},          {"--test="},
        {"--density=23"},    {"--density=2401"},
        {"--density=20000"},
    };
    ExpectEachRefusedInOneSentence(bad);
}

TEST(CommandLine, VersionWinsOverEverythingElse) {
    // Index 7 of 3 shards is refused by itself, so each line below also shows that the version
    // request is answered before the shard variables are judged.
    const TVariables badShards = {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "7"}};
    const std::vector<std::vector<std::string_view>> lines = {
        {"--version"},
        {"--density=96", "--version", "--xml=out.xml"},
        {"--help", "--version"},
        {"--frobnicate", "--version"},
        {"--version", "--density=abc"},
        {"--xml", "--version", "--filter=A::B"},
    };
    for (const auto& line : lines) {
        std::string text;
        for (const std::string_view argument : line) {
            text += std::string(argument) + ' ';
        }
        // Parse must return here although several of these lines hold options that would make it
        // throw without --version.
        const TOptions options = Parse(line, badShards);
        EXPECT_TRUE(options.Version) << text;
        EXPECT_FALSE(options.Help || options.List) << text;
    }
    EXPECT_FALSE(Parse({"--help"}).Version);
    // Only the whole word: "--version=2" is an unknown option like any other.
    EXPECT_THROW(Parse({"--version=2"}), EUsageError);
    EXPECT_THROW(Parse({"--versions"}), EUsageError);
}

// Either pair of variables is enough, and neither gives shard 0 of 1. Indexes count from 0, so
// index 2 is the last of three shards.
TEST(Sharding, ReadsBazelsAndGoogleTestsVariables) {
    struct Case {
        TVariables variables;
        int index;
        int total;
    };
    const Case cases[] = {
        {{}, 0, 1},
        {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}}, 2, 3},
        {{{"GTEST_TOTAL_SHARDS", "4"}, {"GTEST_SHARD_INDEX", "0"}}, 0, 4},
        // Bazel sets both pairs alike.
        {{{"TEST_TOTAL_SHARDS", "5"},
          {"TEST_SHARD_INDEX", "1"},
          {"GTEST_TOTAL_SHARDS", "5"},
          {"GTEST_SHARD_INDEX", "1"}},
         1,
         5},
    };
    for (const Case& c : cases) {
        const TShard shard = ShardFromEnvironment(EnvironmentOf(c.variables));
        EXPECT_EQ(shard.Index, c.index);
        EXPECT_EQ(shard.Total, c.total);
    }
    // The status file is picked up even when no shard count or index is set.
    const TVariables status = {{"TEST_SHARD_STATUS_FILE", "/tmp/status"}};
    EXPECT_EQ(ShardFromEnvironment(EnvironmentOf(status)).StatusFiles,
              std::vector<std::string>{"/tmp/status"});
}

TEST(Sharding, InconsistentVariablesAreRefused) {
    const TVariables inconsistent[] = {
        {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},  // index = total
        {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "7"}},  // index > total
        {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}}, // negative
        {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},  // no shards
        {{"TEST_TOTAL_SHARDS", "3"}},                             // half a pair
        {{"GTEST_SHARD_INDEX", "0"}},                             //
        {{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
        {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", ""}},
        {{"TEST_TOTAL_SHARDS", "3"},
         {"TEST_SHARD_INDEX", "1"}, // the pairs disagree
         {"GTEST_TOTAL_SHARDS", "3"},
         {"GTEST_SHARD_INDEX", "2"}},
    };
    // The command line is empty in each case, so a refusal can come from the variables alone.
    for (const TVariables& variables : inconsistent) {
        EXPECT_THROW(Parse({}, variables), EUsageError) << variables.begin()->first;
    }
}

TEST(Usage, NamesEveryOption) {
    const std::string usage = UsageText("TestProgramConsole");
    // The options that take a value are searched for with their '=', so the text must show that
    // form and not just the name.
    for (const char* option : {"--list", "--filter=", "--brief", "--xml=", "--density=", "--help",
                               "--version", "TEST_TOTAL_SHARDS", "XML_OUTPUT_FILE"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
