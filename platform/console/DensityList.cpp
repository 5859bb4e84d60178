#include "platform/console/DensityList.h"

#include "platform/console/TestFilter.h"
#include "platform/system/DensityRange.h"
#include "platform/system/NumberText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TextTestRunner {

std::vector<int> ParseDensityList(std::string_view text, std::string_view option) {
    const std::string named(option);
    const bool field = option.empty();
    const std::string example = ", such as " + (field ? "" : named + "=") + "96,120,144,192.";
    if (text.empty()) {
        throw EUsageError((field ? "the list is empty; give" : named + " needs") +
                          " a comma-separated list of densities" + example);
    }
    std::vector<int> densities;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::optional<int> read = sys::NumberFrom<int>(item);
        if (!read) {
            throw EUsageError(
                (field ? "\"" + std::string(text) + "\"" : named + "=" + std::string(text)) +
                " is not a list of whole numbers separated by single commas" + example);
        }
        const int density = *read;
        if (density < sys::MinPixelsPerInch || density > sys::MaxPixelsPerInch) {
            throw EUsageError((field ? "" : named + ": ") + std::to_string(density) +
                              " is outside " + std::to_string(sys::MinPixelsPerInch) + " to " +
                              std::to_string(sys::MaxPixelsPerInch) + " pixels per inch.");
        }
        if (std::find(densities.begin(), densities.end(), density) != densities.end()) {
            throw EUsageError((field ? "the list" : named) + " names " + std::to_string(density) +
                              " twice; give each density once.");
        }
        densities.push_back(density);
        if (comma == std::string_view::npos) {
            return densities;
        }
        rest.remove_prefix(comma + 1);
    }
}

int ParseJobs(std::string_view text) {
    const std::optional<int> jobs = sys::NumberFrom<int>(text);
    if (!jobs || *jobs < 1) {
        throw EUsageError("--jobs needs a whole number of child processes of at least 1, not \"" +
                          std::string(text) + "\".");
    }
    return *jobs;
}

std::chrono::milliseconds ParseTimeout(std::string_view text) {
    const double seconds = sys::NumberFrom<double>(text).value_or(0);
    // A week is longer than any run; the bound keeps the arithmetic finite.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 7 * 24 * 3600) {
        throw EUsageError("--timeout needs a number of seconds above 0 (up to a week), not \"" +
                          std::string(text) + "\".");
    }
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::milliseconds(std::llround(seconds * 1000)));
}

} // namespace TextTestRunner
