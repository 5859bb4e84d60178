#pragma once

// Reading command lines in the console runner's tests: the options with a given environment,
// and the rule every bad command line keeps (refused with one sentence ending in a '.').

#include "platform/console/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

using TVariables = std::map<std::string, std::string>;

inline TextTestRunner::TEnvironment EnvironmentOf(const TVariables& variables) {
    return [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

inline TextTestRunner::TOptions Parse(std::vector<std::string_view> arguments,
                                      const TVariables& variables = {}) {
    return TextTestRunner::ParseCommandLine(arguments, EnvironmentOf(variables));
}

inline void
ExpectEachRefusedInOneSentence(const std::vector<std::vector<std::string_view>>& commandLines) {
    for (const auto& arguments : commandLines) {
        std::string line;
        for (const std::string_view argument : arguments) {
            line += (line.empty() ? "" : " ") + std::string(argument);
        }
        SCOPED_TRACE(line);
        try {
            Parse(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const TextTestRunner::EUsageError& problem) {
            const std::string message = problem.what();
            EXPECT_EQ(message.back(), '.') << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}
