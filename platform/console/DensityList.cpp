#include "platform/console/DensityList.h"

#include "platform/console/TestFilter.h"
#include "platform/system/DensityRange.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace TextTestRunner {

namespace {

const std::string Example = " such as --densities=96,120,144,192";

} // namespace

std::vector<int> ParseDensityList(std::string_view text) {
    if (text.empty()) {
        throw EUsageError("--densities needs a comma-separated list of densities," + Example + ".");
    }
    std::vector<int> densities;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        int density = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), density);
        if (item.empty() || error != std::errc() || end != item.data() + item.size()) {
            throw EUsageError("--densities=" + std::string(text) +
                              " is not a list of whole numbers separated by single commas," +
                              Example + ".");
        }
        if (density < sys::MinPixelsPerInch || density > sys::MaxPixelsPerInch) {
            throw EUsageError("--densities: " + std::to_string(density) + " is outside " +
                              std::to_string(sys::MinPixelsPerInch) + " to " +
                              std::to_string(sys::MaxPixelsPerInch) + " pixels per inch.");
        }
        if (std::find(densities.begin(), densities.end(), density) != densities.end()) {
            throw EUsageError("--densities names " + std::to_string(density) +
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
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1) {
        throw EUsageError("--jobs needs a whole number of child processes of at least 1, not \"" +
                          std::string(text) + "\".");
    }
    return jobs;
}

std::chrono::milliseconds ParseTimeout(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // A week is longer than any run; the bound keeps the arithmetic finite.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(seconds) || seconds <= 0 || seconds > 7 * 24 * 3600) {
        throw EUsageError("--timeout needs a number of seconds above 0 (up to a week), not \"" +
                          std::string(text) + "\".");
    }
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::milliseconds(std::llround(seconds * 1000)));
}

} // namespace TextTestRunner
