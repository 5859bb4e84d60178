#pragma once

// The values of the options that run the suite at several densities: the list of
// densities, the number of children at once and the time-out. Each bad value raises
// EUsageError with one sentence.

#include <chrono>
#include <string_view>
#include <vector>

namespace TextTestRunner {

// "96,120,144,192": whole numbers in the program's range (sys::MinPixelsPerInch to
// sys::MaxPixelsPerInch), separated by single commas, none twice. A sentence names the list
// as the option it was given with and advises that option ("such as --densities=96,..."); with
// no option (a list typed into a field of its own), it advises what the field takes.
std::vector<int> ParseDensityList(std::string_view text, std::string_view option = "--densities");
// A whole number of at least 1.
int ParseJobs(std::string_view text);
// Seconds above 0, a fraction allowed ("2.5").
std::chrono::milliseconds ParseTimeout(std::string_view text);

} // namespace TextTestRunner
