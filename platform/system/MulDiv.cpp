#include "platform/system/MulDiv.h"

#include <limits>

namespace sys {

namespace {

// round(number * numerator / denominator), a half away from zero, for a non-zero
// denominator. |quotient| <= 2^62, so it fits in 64 bits.
std::int64_t RoundedQuotient(std::int32_t number, std::int32_t numerator,
                             std::int32_t denominator) {
    // |number * numerator| <= 2^62, so the product is exact in 64 bits.
    const std::int64_t product = std::int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);

    // Work on magnitudes in unsigned arithmetic: 2 * |product| <= 2^63 and |denominator| <= 2^31,
    // so nothing below can overflow, not even for INT32_MIN.
    const std::uint64_t absProduct =
        product < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(product) : product;
    const std::uint64_t absDenominator =
        denominator < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{denominator})
                        : static_cast<std::uint64_t>(denominator);
    // round(p / d) with a half going up, on magnitudes = a half away from zero overall.
    const auto magnitude =
        static_cast<std::int64_t>((2 * absProduct + absDenominator) / (2 * absDenominator));
    return negative ? -magnitude : magnitude;
}

} // namespace

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return -1;
    }
    const std::int64_t quotient = RoundedQuotient(number, numerator, denominator);
    if (quotient < std::numeric_limits<std::int32_t>::min() ||
        quotient > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    return static_cast<std::int32_t>(quotient);
}

std::int32_t MulDivSaturated(std::int32_t number, std::int32_t numerator,
                             std::int32_t denominator) {
    if (denominator == 0) {
        return 0;
    }
    return SaturateToInt32(RoundedQuotient(number, numerator, denominator));
}

std::int32_t SaturateToInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace sys
