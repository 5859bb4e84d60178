#pragma once

// Choosing tests by path with GoogleTest's filter syntax, which CI scripts already speak:
// "POSITIVE[-NEGATIVE]", each part a ':'-separated list of patterns with '*' (any text)
// and '?' (one character). A path is chosen when it matches a positive pattern (or there
// are none) and no negative one.

#include "platform/system/SysUtils.h"

#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

// A command line or environment the runner cannot work with; the message is one sentence
// for the user.
class EUsageError : public sys::Exception {
public:
    using sys::Exception::Exception;
};

// Whether `text` as a whole matches `pattern` ('*' any run of characters, '?' one byte).
bool MatchesWildcard(std::string_view pattern, std::string_view text);

class TTestFilter {
public:
    // Chooses every test.
    TTestFilter() = default;
    // Raises EUsageError for a malformed filter: an empty one, an empty pattern (as in
    // "a::b" or "a-"), control characters, or a second '-' in front of a negative pattern.
    // Blanks are part of a pattern: a class template's suite is named "TGeneric<int, 2>".
    static TTestFilter Parse(std::string_view text);

    bool Matches(std::string_view path) const;

private:
    std::vector<std::string> positive_;
    std::vector<std::string> negative_;
};

} // namespace TextTestRunner
