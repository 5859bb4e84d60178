#pragma once

// Integer scaling with an exact 64-bit product, and the saturating forms that position and
// size arithmetic uses so that no value, however large, can overflow.

#include <cstdint>

namespace sys {

// number * numerator / denominator with an exact 64-bit product, rounded to the nearest
// integer (a half away from zero). Returns -1 when the denominator is 0 or the quotient
// does not fit in a signed 32-bit integer.
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

// The same quotient, clamped to the signed 32-bit range instead of failing; 0 for a zero
// denominator. For load-time scaling, where a huge value must stay huge, not become -1.
std::int32_t MulDivSaturated(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

// A 64-bit intermediate (an edge, a centred position) clamped to the signed 32-bit range.
std::int32_t SaturateToInt32(std::int64_t value);

} // namespace sys
