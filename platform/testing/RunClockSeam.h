#pragma once

// For tests only: the run clock's readings of steady_clock replaced, so that a clock that
// goes back (a virtual machine's after a migration) can be brought about.

#include <chrono>

namespace TestFramework {

// Every run clock reads `now` where it would read steady_clock; nullptr puts steady_clock
// back. Set while no run clock is read.
void ReplaceSteadyClock(std::chrono::steady_clock::time_point (*now)());

} // namespace TestFramework
