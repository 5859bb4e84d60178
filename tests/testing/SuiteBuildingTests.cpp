/*
 * Checks how a suite is built from the methods a test case class publishes: which tests it holds,
 * in what order, under which names and as instances of which class. Small fixture classes append a
 * label to the shared vector calls from each recording method, so a test can compare the names in
 * a suite with the bodies that really ran. A suite comes from TestSuiteOf and a single test from
 * CreateTest; running either with a TTestResult fills the vector. That vector is global, so it has
 * to be emptied before each test.
 */
#include "platform/testing/TestFramework.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace TestFramework;

namespace fixtures {

// Which test methods ran, in order, with the class whose method body ran.
std::vector<std::string> calls;

// TestShared is the name that TDerivedCase publishes again; the label it records tells which of
// the two bodies ran.
class TAncestorCase : public TTestCase {
public:
    void TestAlpha() { calls.push_back("Ancestor::TestAlpha"); }
    void TestShared() { calls.push_back("Ancestor::TestShared"); }
    void TestAncestorOnly() { calls.push_back("Ancestor::TestAncestorOnly"); }
    PUBLISHED_TESTS(TAncestorCase, TTestCase, TestAlpha, TestShared, TestAncestorOnly)
};

// Publishes its own methods in an order that is not alphabetical, re-publishes one name of
// its ancestor and has a helper that is never a test.
class TDerivedCase : public TAncestorCase {
public:
    void TestZulu() { calls.push_back("Derived::TestZulu"); }
    void TestShared() { calls.push_back("Derived::TestShared"); }
    void TestMiddle() {
        calls.push_back("Derived::TestMiddle");
        Helper();
    }
    void Helper() { calls.push_back("Derived::Helper"); }
    // The order of this list is the order of the suite. TestAlpha and TestAncestorOnly follow from
    // the class named second, while its TestShared is dropped because that name is already taken
    // here.
    PUBLISHED_TESTS(TDerivedCase, TAncestorCase, TestZulu, TestShared, TestMiddle)
};

// Publishes nothing of its own: its suite holds its ancestor's tests, as its own instances.
class TSilentCase : public TAncestorCase {};

// A published method may be private; it is still a test.
class TPrivateMethodCase : public TTestCase {
    void TestHidden() { calls.push_back("Private::TestHidden"); }

public:
    // The macro expands inside the class, which gives it access to the private method.
    PUBLISHED_TESTS(TPrivateMethodCase, TTestCase, TestHidden)
};

} // namespace fixtures

namespace {

// Stands in an unnamed namespace, unlike the other cases, so the name check covers both kinds of
// enclosing namespace.
class TOutsideNamespaceCase : public TTestCase {
public:
    void TestOne() {}
    PUBLISHED_TESTS(TOutsideNamespaceCase, TTestCase, TestOne)
};

// Reads one level only: a child that is itself a suite would give its own name, not those of its
// tests.
std::vector<std::string> NamesOf(const ITest& test) {
    std::vector<std::string> names;
    for (const ITestPtr& child : test.Tests()) {
        names.push_back(child->Name());
    }
    return names;
}

class SuiteBuilding : public ::testing::Test {
protected:
    void SetUp() override { fixtures::calls.clear(); }
};

TEST_F(SuiteBuilding, ClassFirstThenAncestorsInDeclarationOrderSkippingTakenNames) {
    const ITestSuitePtr suite = TestSuiteOf<fixtures::TDerivedCase>();

    EXPECT_EQ(suite->Name(), "TDerivedCase");
    EXPECT_EQ(NamesOf(*suite), (std::vector<std::string>{"TestZulu", "TestShared", "TestMiddle",
                                                         "TestAlpha", "TestAncestorOnly"}));
    // Three own names plus three of the ancestor, less the shared one: 3 + 3 - 1 = 5.
    EXPECT_EQ(suite->CountTestCases(), 5);
    for (const ITestPtr& test : suite->Tests()) {
        // Inherited tests must be TDerivedCase objects too; a plain TAncestorCase instance would
        // fail this cast.
        EXPECT_NE(dynamic_cast<fixtures::TDerivedCase*>(test.get()), nullptr) << test->Name();
        EXPECT_TRUE(test->Tests().empty());
        EXPECT_EQ(test->CountTestCases(), 1);
    }
}

TEST_F(SuiteBuilding, EachInstanceRunsItsOwnMethodAndTheHelperOnlyAsPartOfATest) {
    const ITestSuitePtr suite = TestSuiteOf<fixtures::TDerivedCase>();
    TTestResult result;
    suite->Run(result);

    // Five tests ran although six labels are recorded below, since TestMiddle calls Helper itself.
    EXPECT_EQ(result.RunCount(), 5);
    EXPECT_TRUE(result.WasSuccessful());
    // The re-published name runs the derived class's method; the ancestor's is shadowed.
    EXPECT_EQ(fixtures::calls,
              (std::vector<std::string>{"Derived::TestZulu", "Derived::TestShared",
                                        "Derived::TestMiddle", "Derived::Helper",
                                        "Ancestor::TestAlpha", "Ancestor::TestAncestorOnly"}));
}

TEST_F(SuiteBuilding, ClassPublishingNothingGetsItsAncestorsTestsAsItsOwnInstances) {
    const ITestSuitePtr suite = TestSuiteOf<fixtures::TSilentCase>();

    EXPECT_EQ(suite->Name(), "TSilentCase");
    EXPECT_EQ(NamesOf(*suite),
              (std::vector<std::string>{"TestAlpha", "TestShared", "TestAncestorOnly"}));
    for (const ITestPtr& test : suite->Tests()) {
        // The names equal those of the ancestor's own suite, so only the cast shows whose
        // instances these are.
        EXPECT_NE(dynamic_cast<fixtures::TSilentCase*>(test.get()), nullptr);
    }
}

TEST_F(SuiteBuilding, SuiteNameIsThePlainClassName) {
    EXPECT_EQ(TestSuiteOf<fixtures::TAncestorCase>()->Name(), "TAncestorCase");
    EXPECT_EQ(TestSuiteOf<TOutsideNamespaceCase>()->Name(), "TOutsideNamespaceCase");
}

TEST_F(SuiteBuilding, EverySuiteGetsNewInstances) {
    const ITestSuitePtr first = TestSuiteOf<fixtures::TAncestorCase>();
    const ITestSuitePtr second = TestSuiteOf<fixtures::TAncestorCase>();
    // The loop indexes both lists by the first one's size, so a difference must end the test here.
    ASSERT_EQ(first->Tests().size(), second->Tests().size());
    for (std::size_t i = 0; i < first->Tests().size(); ++i) {
        // Compares addresses. Both suites are still alive, so equal ones could only mean a shared
        // instance.
        EXPECT_NE(first->Tests()[i], second->Tests()[i]);
    }
}

TEST_F(SuiteBuilding, PrivatePublishedMethodIsATest) {
    const ITestSuitePtr suite = TestSuiteOf<fixtures::TPrivateMethodCase>();
    TTestResult result;
    suite->Run(result);
    EXPECT_EQ(NamesOf(*suite), std::vector<std::string>{"TestHidden"});
    EXPECT_EQ(fixtures::calls, std::vector<std::string>{"Private::TestHidden"});
}

TEST_F(SuiteBuilding, CreateTestByNameFindsPublishedMethodsOnly) {
    const auto inherited = CreateTest<fixtures::TDerivedCase>("TestAlpha");
    EXPECT_EQ(inherited->Name(), "TestAlpha");
    TTestResult result;
    inherited->Run(result);
    EXPECT_EQ(fixtures::calls, std::vector<std::string>{"Ancestor::TestAlpha"});

    // Helper is a real member function of the class, yet the lookup must refuse it as it does a
    // name that does not exist.
    EXPECT_THROW(CreateTest<fixtures::TDerivedCase>("Helper"), std::invalid_argument);
    EXPECT_THROW(CreateTest<fixtures::TDerivedCase>("TestMissing"), std::invalid_argument);
    EXPECT_THROW(CreateTest<fixtures::TDerivedCase>(""), std::invalid_argument);
}

TEST(TestSuiteNames, AreCutTo255BytesWithoutSplittingACharacter) {
    struct Case {
        std::string name;
        std::size_t expectedBytes;
    };
    const Case cases[] = {
        {std::string(255, 'a'), 255},
        {std::string(300, 'a'), 255},
        {std::string(254, 'a') + "\xC3\xA9", 254}, // 2-byte sequence across the limit
        {std::string(253, 'a') + "\xC3\xA9", 255}, // ends exactly on the limit
    };
    for (const Case& c : cases) {
        const TTestSuite suite(c.name);
        // With 254 letters and a 2-byte character the name has 256 bytes; a plain cut at 255 would
        // keep half the character, so the whole of it goes and 254 remain. With 253 letters the
        // total is 255 and nothing is cut.
        EXPECT_EQ(suite.Name(), c.name.substr(0, c.expectedBytes)) << c.name.size();
    }
}

} // namespace
