#pragma once

// Numbers as text the same under every locale. Qt sets the C locale from the environment
// at start-up, so printf's "%.3f" writes "0,030" under de_DE; CI readers of reports and
// logs want "0.030" whatever the machine's language.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// `value` in fixed notation with `decimals` digits after a '.', rounded to nearest.
std::string FixedText(double value, int decimals);

// `text` read as a number of type T (a whole number, or a double for a floating type) when it
// is that number and nothing else, in the same form under every locale; otherwise nothing.
template <class T> std::optional<T> NumberFrom(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A whole number as the program writes one into a name: digits only, no sign, no leading
// zero ("0" itself allowed); anything else is nothing.
template <class T> std::optional<T> DecimalFrom(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0') ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return NumberFrom<T>(text);
}

} // namespace sys
