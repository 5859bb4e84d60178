/*
 * Checks 32-bit scaling by a fraction at its rounding points and range limits. MulDiv rounds to
 * the nearest integer, halves away from zero, and answers -1 when the denominator is zero or the
 * result does not fit; MulDivSaturated clamps such a result instead. One parameterised body serves
 * the four MulDiv tables, while the clamping functions have tests of their own.
 */
#include "platform/system/MulDiv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The range is lopsided: kMin is -2^31 but kMax is 2^31 - 1, so negating kMin gives a value that
// does not fit. Several cases below rest on this.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct MulDivCase {
    std::int32_t number;
    std::int32_t numerator;
    std::int32_t denominator;
    // An expected -1 can be a failure or a true quotient: kMax * 1 / kMin is just above -1 and
    // rounds to -1, whereas 480 * 96 / 0 fails.
    std::int32_t expected;
};

void PrintTo(const MulDivCase& c, std::ostream* out) {
    *out << c.number << " * " << c.numerator << " / " << c.denominator;
}

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, GivesTheRoundedQuotientOrMinusOne) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(sys::MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

// The product has to be formed before the division: 101 * 96 = 9696, and 9696 / 120 = 80.8 gives
// 81, whereas the integer quotient 96 / 120 taken first would be 0.
INSTANTIATE_TEST_SUITE_P(Rounding, MulDivTest,
                         ::testing::Values(MulDivCase{120, 96, 120, 96},
                                           MulDivCase{480, 96, 120, 384},
                                           MulDivCase{384, 120, 96, 480},
                                           MulDivCase{3, 96, 120, 2},    // 2.4
                                           MulDivCase{101, 96, 120, 81}, // 80.8
                                           MulDivCase{2, 120, 96, 3},    // 2.5 up
                                           MulDivCase{2, 96, 120, 2},    // 1.6
                                           MulDivCase{1, 40, 120, 0},    // 0.33
                                           MulDivCase{0, 96, 120, 0}, MulDivCase{5, 1, 2, 3}, // 2.5
                                           MulDivCase{7, 1, 2, 4}));                          // 3.5

// A half goes away from zero on both sides of zero, whatever carries the sign.
INSTANTIATE_TEST_SUITE_P(Signs, MulDivTest,
                         ::testing::Values(MulDivCase{-5, 1, 2, -3}, MulDivCase{5, -1, 2, -3},
                                           MulDivCase{5, 1, -2, -3}, MulDivCase{-5, -1, -2, -3},
                                           MulDivCase{-5, 1, -2, 3}, MulDivCase{-3, 96, 120, -2},
                                           MulDivCase{-101, 96, 120, -81},
                                           MulDivCase{-120, 96, -120, 96}));

// A zero denominator fails even when the number is zero too. In the last case kMax * 120 / 96 is
// about 2684354559, well above 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Failures, MulDivTest,
    ::testing::Values(MulDivCase{480, 96, 0, -1}, MulDivCase{0, 0, 0, -1},
                      MulDivCase{kMax, 2, 1, -1},      // above the range
                      MulDivCase{kMin, 2, 1, -1},      // below the range
                      MulDivCase{kMin, -1, 1, -1},     // 2^31 does not fit
                      MulDivCase{kMin, 1, -1, -1},     // nor when the denominator negates
                      MulDivCase{kMax, 120, 96, -1})); // a constraint grown past the range

// The extremes that do fit must come back exactly, with no overflow on the way.
INSTANTIATE_TEST_SUITE_P(
    Extremes, MulDivTest,
    ::testing::Values(MulDivCase{kMax, kMax, kMax, kMax}, MulDivCase{kMin, kMin, kMin, kMin},
                      MulDivCase{kMin, kMax, kMax, kMin}, MulDivCase{kMax, kMin, kMin, kMax},
                      MulDivCase{kMin, 1, 1, kMin}, MulDivCase{kMax, -1, 1, -kMax},
                      MulDivCase{kMin, kMin, kMax, -1},     // 2^31 * (2^31 / (2^31 - 1))
                      MulDivCase{kMin, -1, 2, 1073741824},  // 2^30 exactly
                      MulDivCase{kMax, 1, 2, 1073741824},   // 1073741823.5 rounds up
                      MulDivCase{kMax, -1, 2, -1073741824}, // and away from zero when negative
                      MulDivCase{kMax, kMax, 1, -1}, MulDivCase{1, 1, kMin, 0},
                      MulDivCase{kMin, 1, kMin, 1}, MulDivCase{kMax, 1, kMin, -1}));

// Load-time scaling must not turn a huge value into -1: the saturating form clamps
// instead, and agrees with MulDiv wherever MulDiv succeeds.
TEST(MulDivSaturated, ClampsWhereMulDivFailsAndAgreesElsewhere) {
    // 2000000000 * 144 / 120 is 2400000000, which is past kMax and so comes back as kMax; the
    // negative twin stops at kMin. A zero denominator gives 0 here, not the -1 of MulDiv.
    const MulDivCase clamped[] = {
        {kMax, 2, 1, kMax},    {kMin, 2, 1, kMin},           {kMin, -1, 1, kMax},
        {kMax, 120, 96, kMax}, {2000000000, 144, 120, kMax}, {-2000000000, 144, 120, kMin},
        {480, 96, 0, 0}, // a zero denominator: nothing to scale
    };
    for (const MulDivCase& c : clamped) {
        EXPECT_EQ(sys::MulDivSaturated(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
    const MulDivCase exact[] = {{101, 96, 120, 81},
                                {-5, 1, 2, -3},
                                {kMin, 1, 1, kMin},
                                {kMax, 1, 2, 1073741824},
                                {-101, 96, 120, -81}};
    // Both functions are held to one expected value, so neither can change its rounding without
    // the other: -101 * 96 / 120 = -80.8 must be -81 in both.
    for (const MulDivCase& c : exact) {
        EXPECT_EQ(sys::MulDivSaturated(c.number, c.numerator, c.denominator), c.expected);
        EXPECT_EQ(sys::MulDiv(c.number, c.numerator, c.denominator), c.expected);
    }
}

TEST(SaturateToInt32, ClampsA64BitIntermediate) {
    // The operand is widened before the addition, since kMax + 1 in 32 bits would overflow, which
    // is undefined for signed integers.
    EXPECT_EQ(sys::SaturateToInt32(std::int64_t{kMax} + 1), kMax);
    EXPECT_EQ(sys::SaturateToInt32(std::int64_t{kMin} - 1), kMin);
    // The low 32 bits of kMax * 4 read as -4, so a plain narrowing would return a small negative
    // number where kMax is expected.
    EXPECT_EQ(sys::SaturateToInt32(std::int64_t{kMax} * 4), kMax);
    EXPECT_EQ(sys::SaturateToInt32(-12345), -12345);
}

} // namespace
