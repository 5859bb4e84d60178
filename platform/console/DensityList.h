#pragma once

// The values of the options that run the suite at several densities: the list of
// densities, the number of children at once and the time-out. Each bad value raises
// EUsageError with one sentence.

#include <chrono>
#include <string_view>
#include <vector>

namespace TextTestRunner {

// sys::ParseDensityList, its sentence raised as EUsageError.
std::vector<int> ParseDensityList(std::string_view text, std::string_view option = "--densities");
// A whole number of at least 1.
int ParseJobs(std::string_view text);
// Seconds above 0, a fraction allowed ("2.5").
std::chrono::milliseconds ParseTimeout(std::string_view text);

} // namespace TextTestRunner
