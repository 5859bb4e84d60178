#pragma once

// What a test wrote, as the console shows it under the test's failure, at one density and in
// the matrix of several: a heading and each line after a bar, so that no line of it passes
// for one of the runner's own. The text is the kept output, escaped for the terminal already
// (OutputCapture.h).

#include <string>
#include <string_view>

namespace TextTestRunner {

// "      Output:\n      | line\n…"; empty for no output.
inline std::string ShownOutput(std::string_view kept) {
    if (kept.empty()) {
        return {};
    }
    std::string shown = "      Output:\n      | ";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        shown += kept[i];
        if (kept[i] == '\n' && i + 1 < kept.size()) {
            shown += "      | ";
        }
    }
    if (kept.back() != '\n') {
        shown += '\n';
    }
    return shown;
}

} // namespace TextTestRunner
