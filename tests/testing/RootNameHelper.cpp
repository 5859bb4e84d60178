#include "platform/testing/TestFramework.h"

#include <cstdio>
#include <memory>

// Prints the root suite's name in brackets, so that blanks at either end stay visible.
int main() {
    TestFramework::RegisterTest(std::make_shared<TestFramework::TTestSuite>("any suite"));
    const TestFramework::ITestPtr root = TestFramework::RegisteredTests();
    if (!root) {
        return 1;
    }
    std::printf("[%s]\n", root->Name().c_str());
    TestFramework::FinalizeTestFramework();
    return 0;
}
