#pragma once

// Reading what a program printed: its lines, and whether a text holds a part.

#include <sstream>
#include <string>
#include <vector>

// The lines of `text`, each without its '\n' (an unfinished last line too).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
