/*
 * Checks the registry that collects test suites under one root: when the root appears, how dotted
 * paths build suites below it, and what a release frees. The registry is shared by the whole
 * process, so the fixture clears it before and after each test. The root's name depends on the
 * executable's file, so the last test runs renamed copies of a helper program and reads the name
 * each one prints.
 */
#include "platform/testing/TestFramework.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

using namespace TestFramework;

namespace {

class Registry : public ::testing::Test {
protected:
    // Clearing at both ends keeps a test independent of earlier registrations and leaves none of
    // its own behind.
    void SetUp() override { ClearRegistry(); }
    void TearDown() override { ClearRegistry(); }
};

TEST_F(Registry, IsEmptyUntilTheFirstRegistrationCreatesTheRoot) {
    EXPECT_EQ(RegisteredTests(), nullptr);

    const auto suite = std::make_shared<TTestSuite>("TSomeCase");
    RegisterTest(suite);

    const ITestPtr root = RegisteredTests();
    ASSERT_NE(root, nullptr);
    // Named after this executable's file.
    EXPECT_EQ(root->Name(), "testing_tests");
    ASSERT_EQ(root->Tests().size(), 1u);
    EXPECT_EQ(root->Tests()[0], suite);
}

TEST_F(Registry, KeepsRegistrationOrderWithoutDuplicateCheck) {
    const auto first = std::make_shared<TTestSuite>("first");
    const auto second = std::make_shared<TTestSuite>("second");
    RegisterTest(first);
    const ITestPtr root = RegisteredTests();
    // An empty path means the root itself, the same place as a registration without a path.
    RegisterTest("", second);
    RegisterTest(first);

    EXPECT_EQ(RegisteredTests(), root);
    ASSERT_EQ(root->Tests().size(), 3u);
    EXPECT_EQ(root->Tests()[0], first);
    EXPECT_EQ(root->Tests()[1], second);
    EXPECT_EQ(root->Tests()[2], first);
}

TEST_F(Registry, PathNamesSuitesBelowTheRootCreatedOnFirstUse) {
    const auto a = std::make_shared<TTestSuite>("a");
    const auto b = std::make_shared<TTestSuite>("b");
    const auto c = std::make_shared<TTestSuite>("c");
    // The three calls give root > Group > [Sub > [a, c], b]: Sub is made before b is added, and
    // the third call finds the existing Sub instead of making another.
    RegisterTest("Group.Sub", a);
    RegisterTest("Group", b);
    RegisterTest("Group.Sub", c);

    const ITestPtr root = RegisteredTests();
    ASSERT_EQ(root->Tests().size(), 1u);
    const ITestPtr group = root->Tests()[0];
    EXPECT_EQ(group->Name(), "Group");
    ASSERT_EQ(group->Tests().size(), 2u);
    const ITestPtr sub = group->Tests()[0];
    EXPECT_EQ(sub->Name(), "Sub");
    EXPECT_EQ(group->Tests()[1], b);
    ASSERT_EQ(sub->Tests().size(), 2u);
    EXPECT_EQ(sub->Tests()[0], a);
    EXPECT_EQ(sub->Tests()[1], c);
}

TEST_F(Registry, NullTestIsRefusedAndCreatesNoRoot) {
    EXPECT_THROW(RegisterTest(nullptr), std::invalid_argument);
    EXPECT_EQ(RegisteredTests(), nullptr);
}

TEST_F(Registry, ReleaseFreesTheRootAndTestsNothingElseHolds) {
    std::weak_ptr<ITest> registered;
    {
        auto suite = std::make_shared<TTestSuite>("suite");
        registered = suite;
        // Moving the pointer away leaves this test no strong reference, so the weak one can show
        // whether the registry was the last owner.
        RegisterTest(std::move(suite));
    }
    // Held weakly, because a strong reference here would keep the root alive past the release.
    std::weak_ptr<ITest> root = RegisteredTests();
    const auto kept = std::make_shared<TTestSuite>("kept");
    RegisterTest(kept);

    // The module's own finalisation releases the registry.
    ASSERT_NE(TestFramework::Module.Finalization, nullptr);
    TestFramework::Module.Finalization();

    EXPECT_EQ(RegisteredTests(), nullptr);
    EXPECT_TRUE(root.expired());
    EXPECT_TRUE(registered.expired());
    // One owner is left, the local variable, so the registry gave up its share without destroying
    // a suite still in use.
    EXPECT_EQ(kept.use_count(), 1);

    // A registration after the release starts a new root.
    RegisterTest(kept);
    ASSERT_NE(RegisteredTests(), nullptr);
    EXPECT_EQ(RegisteredTests()->Tests().size(), 1u);
}

// The root suite of a real executable, whatever its file is called: run copies of a small
// program that registers a test and prints the root's name in brackets.
TEST(RootSuiteName, IsTheExecutablesFileNameWithBlanksAtTheEndsOfThePathRemoved) {
    struct Case {
        std::string fileName;
        std::string expectedRoot;
    };
    const Case cases[] = {
        {"dunit tests", "dunit tests"},
        {" my tests ", " my tests"}, // only the path's ends are trimmed
        {"tests\t\t", "tests"},
        {"t\xC3\xA9sts \xE2\x82\xAC.exe", "t\xC3\xA9sts \xE2\x82\xAC.exe"},
        {std::string(255, 'n'), std::string(255, 'n')},
    };

    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/root-name-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::filesystem::path copy = dir / c.fileName;
        std::filesystem::copy_file(ROOT_NAME_HELPER, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        // The copy is started as a program and therefore needs its execute permission.
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

        // Single quotes keep blanks and tabs in the name intact through the shell; a case whose
        // name holds a single quote would break the command.
        const std::string command = "'" + copy.string() + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
            output += buffer.data();
        }
        const int status = pclose(pipe);
        // This is the raw wait status: zero means both a normal end and exit code 0.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "[" + c.expectedRoot + "]\n");
        std::filesystem::remove(copy);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
