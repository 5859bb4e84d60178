/*
 * Turns option text into checked values: the density list is left to sys, while job counts and
 * time-outs are read by sys::NumberFrom and range-checked here.
 */
#include "platform/console/DensityList.h"

#include "platform/console/TestFilter.h"
#include "platform/system/DensityRange.h"
#include "platform/system/NumberText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TextTestRunner {

std::vector<int> ParseDensityList(std::string_view text, std::string_view option) {
    try {
        // The sys:: prefix matters: unqualified, this would call itself without end.
        return sys::ParseDensityList(text, option);
    } catch (const sys::EConvertError& problem) {
        throw EUsageError(problem.what()); // bad usage: exit code 2
    }
}

int ParseJobs(std::string_view text) {
    const std::optional<int> jobs = sys::NumberFrom<int>(text);
    // 0 is refused here although TOptions::Jobs uses it for the number of cores.
    if (!jobs || *jobs < 1) {
        throw EUsageError("--jobs needs a whole number of child processes of at least 1, not \"" +
                          std::string(text) + "\".");
    }
    return *jobs;
}

std::chrono::milliseconds ParseTimeout(std::string_view text) {
    // Unreadable text becomes 0, which the range check below refuses.
    const double seconds = sys::NumberFrom<double>(text).value_or(0);
    // A week is longer than any run; the bound keeps the arithmetic finite.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 7 * 24 * 3600) {
        throw EUsageError("--timeout needs a number of seconds above 0 (up to a week), not \"" +
                          std::string(text) + "\".");
    }
    // 2.5 gives 2500 ms; 0.0004 rounds to 0 ms and is raised to 1, so an accepted time-out is
    // never zero.
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::milliseconds(std::llround(seconds * 1000)));
}

} // namespace TextTestRunner
