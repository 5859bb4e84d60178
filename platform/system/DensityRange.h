#pragma once

// The pixel densities the program accepts, wherever one is given (the console runner's
// --density, the runner's settings file): beyond them a form's sizes and the memory its
// pictures take grow past any real screen (2400 already takes a few hundred megabytes).

#include <string_view>
#include <vector>

namespace sys {

inline constexpr int MinPixelsPerInch = 24;
inline constexpr int MaxPixelsPerInch = 2400;

// "96,120,144,192": whole numbers in the range above, separated by single commas, none
// twice. Anything else raises EConvertError with one sentence, which names the list as the
// option it was given with and advises that option ("such as --densities=96,..."); with no
// option (a list typed into a field of its own, a settings file), it advises what the
// field takes.
std::vector<int> ParseDensityList(std::string_view text, std::string_view option);

} // namespace sys
