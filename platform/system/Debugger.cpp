// The tracer of this process from /proc, and whether its name is a debugger's.

#include "platform/system/Debugger.h"

#include "platform/system/SmallFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace sys {

namespace {

// "lldb-server-14" -> "lldb-server", "gdb-12.1" -> "gdb": Debian installs versioned names.
std::string_view WithoutVersion(std::string_view name) {
    const std::size_t dash = name.rfind('-');
    // A dash at the very end leaves an empty suffix, for which all_of is true; without this test
    // "gdb-" would pass for "gdb".
    if (dash == std::string_view::npos || dash + 1 == name.size()) {
        return name;
    }
    const std::string_view suffix = name.substr(dash + 1);
    // Only digits and dots make a version, so "gdb-multiarch" and "lldb-server" stay whole. The
    // cast is needed because isdigit is undefined for a negative char.
    const bool version = std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
    return version ? name.substr(0, dash) : name;
}

} // namespace

long TracerPid(std::string_view procStatus) {
    constexpr std::string_view key = "TracerPid:";
    while (!procStatus.empty()) {
        const std::size_t end = procStatus.find('\n');
        std::string_view line = procStatus.substr(0, end);
        // A last line without a newline has no end, and npos + 1 would wrap to 0, remove nothing
        // and loop for ever.
        procStatus.remove_prefix(end == std::string_view::npos ? procStatus.size() : end + 1);
        if (!line.starts_with(key)) {
            continue;
        }
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        long pid = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
        // Text that is no number, a number too large for long and a negative one all give 0, the
        // same as no tracer.
        return error == std::errc() && pid > 0 ? pid : 0;
    }
    return 0;
}

bool IsDebuggerName(std::string_view comm) {
    // The newline has to go first: with it the suffix "14\n" would not count as a version.
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) {
        comm.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 7> debuggers{
        "gdb", "gdbserver", "gdb-multiarch", "lldb", "lldb-server", "lldb-mi", "edb"};
    const std::string_view name = WithoutVersion(comm);
    return std::find(debuggers.begin(), debuggers.end(), name) != debuggers.end();
}

bool DebuggerAttached() {
    const long tracer = TracerPid(ReadProcFile("/proc/self/status").value_or(""));
    // A tracer that has ended since the first read leaves no name to read, which counts as no
    // debugger.
    return tracer != 0 &&
           IsDebuggerName(ReadProcFile("/proc/" + std::to_string(tracer) + "/comm").value_or(""));
}

} // namespace sys
