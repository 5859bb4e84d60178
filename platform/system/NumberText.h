#pragma once

// Numbers as text the same under every locale. Qt sets the C locale from the environment
// at start-up, so printf's "%.3f" writes "0,030" under de_DE; CI readers of reports and
// logs want "0.030" whatever the machine's language.

#include <string>

namespace sys {

// `value` in fixed notation with `decimals` digits after a '.', rounded to nearest.
std::string FixedText(double value, int decimals);

} // namespace sys
