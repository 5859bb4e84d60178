#pragma once

// The console runner's command line and environment, read once before anything starts,
// so that bad usage ends the program at once with one sentence and exit code 2.

#include "platform/console/Sharding.h"
#include "platform/console/TestFilter.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace TextTestRunner {

struct TOptions {
    bool Help = false;
    bool List = false;
    bool Brief = false;
    // The display density to run at (pixels per logical inch); none keeps the display's.
    std::optional<int> Density;
    TTestFilter Filter;
    // Where to write the JUnit report: --xml, else XML_OUTPUT_FILE; empty for none.
    std::string XmlPath;
    TShard Shard;
};

// Reads the arguments after the program name. Raises EUsageError with one sentence.
TOptions ParseCommandLine(std::span<const std::string_view> arguments,
                          const TEnvironment& environment);

// The text --help prints; `program` is the executable's name.
std::string UsageText(std::string_view program);

} // namespace TextTestRunner
