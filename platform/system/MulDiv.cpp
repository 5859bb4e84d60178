#include "platform/system/MulDiv.h"

#include <cstdlib>
#include <limits>

namespace sys {

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return -1;
    }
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
    const std::uint64_t magnitude = (2 * absProduct + absDenominator) / (2 * absDenominator);

    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int32_t>::max();
    if (negative) {
        if (magnitude > maxPositive + 1) {
            return -1;
        }
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > maxPositive) {
        return -1;
    }
    return static_cast<std::int32_t>(magnitude);
}

} // namespace sys
