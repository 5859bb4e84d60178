/*
 * Turns a comma-separated list of pixel densities into numbers in the order given, or throws at
 * the first fault, so that no partial list gets out. An item is parsed, checked against the range
 * and compared with those before it, and only then added. An empty option name changes just the
 * wording of the messages, not what is accepted.
 */
#include "platform/system/DensityRange.h"

#include "platform/system/NumberText.h"
#include "platform/system/SysUtils.h"

#include <algorithm>
#include <string>

namespace sys {

std::vector<int> ParseDensityList(std::string_view text, std::string_view option) {
    const std::string named(option);
    const bool field = option.empty();
    const std::string example = ", such as " + (field ? "" : named + "=") + "96,120,144,192.";
    if (text.empty()) {
        throw EConvertError((field ? "the list is empty; give" : named + " needs") +
                            " a comma-separated list of densities" + example);
    }
    std::vector<int> densities;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // An empty item is no number, so "96,,120" fails here, and so does "96,": its comma leads
        // to one more pass with nothing left.
        const std::optional<int> read = NumberFrom<int>(item);
        if (!read) {
            throw EConvertError(
                (field ? "\"" + std::string(text) + "\"" : named + "=" + std::string(text)) +
                " is not a list of whole numbers separated by single commas" + example);
        }
        const int density = *read;
        if (density < MinPixelsPerInch || density > MaxPixelsPerInch) {
            throw EConvertError((field ? "" : named + ": ") + std::to_string(density) +
                                " is outside " + std::to_string(MinPixelsPerInch) + " to " +
                                std::to_string(MaxPixelsPerInch) + " pixels per inch.");
        }
        // Numbers are compared, not their text: "96,096" names 96 twice.
        if (std::find(densities.begin(), densities.end(), density) != densities.end()) {
            throw EConvertError((field ? "the list" : named) + " names " + std::to_string(density) +
                                " twice; give each density once.");
        }
        densities.push_back(density);
        if (comma == std::string_view::npos) {
            return densities;
        }
        rest.remove_prefix(comma + 1);
    }
}

} // namespace sys
