#include "platform/system/NumberText.h"

#include <charconv>

namespace sys {

std::string FixedText(double value, int decimals) {
    // std::to_chars never consults the locale. 350 characters hold any double in fixed
    // notation with the few decimals asked for here.
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return "nan";
    }
    return std::string(text, end);
}

} // namespace sys
