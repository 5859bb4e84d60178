#pragma once

// Suites named as nobody would name them, but as class templates and generated tests do:
// blanks, '-', '<>', ',', '[]', ']==]', quotes, ';', a backslash, non-ASCII letters and an
// escape sequence. Each holds TestPasses; "TSigned<-1>" also holds TestFails, whose
// failure shows that a test with a '-' in its path really runs.

#include "platform/testing/TestFramework.h"

#include <iterator>

namespace oddnames {

class TOdd : public TestFramework::TTestCase {
public:
    void TestPasses() {}
    void TestFails() { Fail("odd"); }
    PUBLISHED_TESTS(TOdd, TTestCase, TestPasses, TestFails)
};

inline const char* const suites[] = {
    "TGeneric<int, 2>", "TSigned<-1>", "Brackets[0]", "Close]==]Bracket", "Quote\"d 'it'",
    "Ünïcödé Sūite",    "Semi;colon",  "Back\\slash", "Colon:Star*",      "Ctrl\x1b[0m",
};
inline constexpr std::size_t testCount = std::size(suites) + 1;

inline TestFramework::ITestPtr Tree() {
    auto root = std::make_shared<TestFramework::TTestSuite>("program");
    for (const char* name : suites) {
        auto suite = std::make_shared<TestFramework::TTestSuite>(name);
        suite->AddTest(TestFramework::CreateTest<TOdd>("TestPasses"));
        if (std::string_view(name) == "TSigned<-1>") {
            suite->AddTest(TestFramework::CreateTest<TOdd>("TestFails"));
        }
        root->AddTest(suite);
    }
    return root;
}

} // namespace oddnames
