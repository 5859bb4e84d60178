// A GoogleTest program of the same shape as OutputProgram's tests (a suite with passing and
// failing tests), whose own --gtest_output=json and --gtest_list_tests report and listing the
// console runner's JSON is compared with, key by key.

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TPrints, TestQuiet) {}
TEST(TPrints, TestFails) {
    EXPECT_EQ(1, 2) << "one";
}
TEST(TPrints, TestThrows) {
    throw std::runtime_error("boom");
}
