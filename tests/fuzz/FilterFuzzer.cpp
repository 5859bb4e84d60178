// libFuzzer harness for the filter syntax: a filter either parses or is refused with one
// sentence, and a parsed filter chooses a path exactly when a plain reference reading of
// GoogleTest's syntax does (patterns split at the first '-' and at each ':', '*' and '?'
// matched by dynamic programming), so the greedy matcher's back-tracking cannot go wrong.
//
// Input: the filter, a NUL, the path.

#include "Require.h"
#include "platform/console/TestFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace TextTestRunner;

// Whether `pattern` matches all of `text`, by the textbook table.
bool ReferenceMatch(std::string_view pattern, std::string_view text) {
    std::vector<char> row(text.size() + 1, 0);
    row[0] = 1;
    for (const char p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        next[0] = p == '*' && row[0];
        for (std::size_t j = 1; j <= text.size(); ++j) {
            if (p == '*') {
                next[j] = row[j] || next[j - 1];
            } else {
                next[j] = row[j - 1] && (p == '?' || p == text[j - 1]);
            }
        }
        row.swap(next);
    }
    return row[text.size()] != 0;
}

std::vector<std::string_view> Split(std::string_view list) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = list.find(':', start);
        parts.push_back(list.substr(start, colon - start));
        if (colon == std::string_view::npos) {
            return parts;
        }
        start = colon + 1;
    }
}

bool ReferenceChooses(std::string_view filter, std::string_view path) {
    const std::size_t dash = filter.find('-');
    const std::string_view positive = filter.substr(0, dash);
    bool chosen = positive.empty();
    if (!positive.empty()) {
        for (const std::string_view pattern : Split(positive)) {
            chosen = chosen || ReferenceMatch(pattern, path);
        }
    }
    if (dash != std::string_view::npos) {
        for (const std::string_view pattern : Split(filter.substr(dash + 1))) {
            chosen = chosen && !ReferenceMatch(pattern, path);
        }
    }
    return chosen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view filterText = input.substr(0, nul);
    const std::string_view path =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    // The matcher alone, on any pattern and text.
    Require(MatchesWildcard(filterText, path) == ReferenceMatch(filterText, path));

    TTestFilter filter;
    try {
        filter = TTestFilter::Parse(filterText);
    } catch (const EUsageError& problem) {
        const std::string sentence = problem.what();
        Require(!sentence.empty() && sentence.back() == '.');
        return 0;
    }
    Require(!filterText.empty());
    Require(filter.Matches(path) == ReferenceChooses(filterText, path));
    return 0;
}
