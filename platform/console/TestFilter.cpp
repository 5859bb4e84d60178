/*
 * Parses a filter into positive and negative pattern lists and tests paths against them. Parse
 * rejects malformed text up front, so Matches has no errors to report and simply tries the
 * patterns in turn with MatchesWildcard, which compares the whole path without allocating.
 */
#include "platform/console/TestFilter.h"

#include <algorithm>

namespace TextTestRunner {

// On a mismatch the last '*' swallows one more character and matching restarts behind it. For
// "*ab" against "aab", the first 'a' matches, 'b' fails against the second 'a', and the retry from
// index 1 succeeds. Earlier stars need no retry, since the last one can absorb whatever they
// would.
bool MatchesWildcard(std::string_view pattern, std::string_view text) {
    // Greedy with one back-track point: the last '*' seen. Linear in practice, never
    // exponential.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        // '*' first: a '*' in the text must not be taken for the pattern's literal '*'.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars, which match nothing here, may remain in the pattern.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

namespace {

// `filter` is the whole text and serves only the messages; `list` is the part being split. At
// least one pattern comes back, because an empty list raises.
std::vector<std::string> SplitPatterns(std::string_view list, std::string_view filter,
                                       bool negative) {
    std::vector<std::string> patterns;
    for (;;) {
        const std::size_t colon = list.find(':');
        const std::string_view pattern = list.substr(0, colon);
        if (pattern.empty()) {
            throw EUsageError("The filter \"" + std::string(filter) +
                              "\" has an empty pattern; separate patterns with one ':'.");
        }
        // Only a leading '-' is refused: in "A-B-C" the negative pattern is "B-C".
        if (negative && pattern.front() == '-') {
            throw EUsageError("The filter \"" + std::string(filter) +
                              "\" has more than one '-'; write the negative patterns once "
                              "after a single '-', as in \"A*:B*-A.Slow:B.Slow\".");
        }
        patterns.emplace_back(pattern);
        if (colon == std::string_view::npos) {
            return patterns;
        }
        list.remove_prefix(colon + 1);
    }
}

} // namespace

TTestFilter TTestFilter::Parse(std::string_view text) {
    if (text.empty()) {
        throw EUsageError("The filter is empty; give at least one pattern, such as \"*\".");
    }
    // Blanks are allowed: a class template's suite is named "TGeneric<int, 2>".
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control) {
        throw EUsageError("The filter \"" + std::string(text) +
                          "\" contains control characters; use '?' for such a character, or "
                          "--test=NAME with the name as --list prints it.");
    }
    TTestFilter filter;
    // The first '-' divides the parts, so a positive pattern cannot contain one; '?' can stand in
    // for it.
    const std::size_t dash = text.find('-');
    const std::string_view positive = text.substr(0, dash);
    // "-A" alone means everything but A.
    if (!positive.empty()) {
        filter.positive_ = SplitPatterns(positive, text, false);
    }
    // With "a-" the rest is empty, and SplitPatterns raises.
    if (dash != std::string_view::npos) {
        filter.negative_ = SplitPatterns(text.substr(dash + 1), text, true);
    }
    return filter;
}

bool TTestFilter::Matches(std::string_view path) const {
    const auto matches = [&](const std::string& pattern) {
        return MatchesWildcard(pattern, path);
    };
    // An empty positive list chooses everything, which covers both "-A" and a default-made filter.
    // A negative match wins over a positive one.
    const bool chosen =
        positive_.empty() || std::any_of(positive_.begin(), positive_.end(), matches);
    return chosen && std::none_of(negative_.begin(), negative_.end(), matches);
}

} // namespace TextTestRunner
