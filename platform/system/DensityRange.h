#pragma once

// The pixel densities the program accepts, wherever one is given (the console runner's
// --density, the runner's settings file): beyond them a form's sizes and the memory its
// pictures take grow past any real screen (2400 already takes a few hundred megabytes).

namespace sys {

inline constexpr int MinPixelsPerInch = 24;
inline constexpr int MaxPixelsPerInch = 2400;

} // namespace sys
