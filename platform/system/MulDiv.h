#pragma once

#include <cstdint>

namespace sys {

// number * numerator / denominator with an exact 64-bit product, rounded to the nearest
// integer (a half away from zero). Returns -1 when the denominator is 0 or the quotient
// does not fit in a signed 32-bit integer.
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

} // namespace sys
