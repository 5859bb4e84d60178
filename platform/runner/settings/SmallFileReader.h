#pragma once

// Reads a small regular file whole, and nothing else: a FIFO, a device, a directory or a
// file past the size cap is refused at once, so a hostile settings file can neither block
// start-up nor make it read forever.

#include <cstddef>
#include <string>

namespace GUITestRunner {

struct TSmallFile {
    enum class TState {
        Read,    // Bytes holds the whole file
        Missing, // nothing there (a dangling link counts as nothing)
        Refused, // something is there that is not read; Reason says why
    };
    TState State = TState::Missing;
    std::string Bytes;
    // Completes "<path> ...", e.g. "is not a regular file".
    std::string Reason;
};

TSmallFile ReadSmallFile(const std::string& path, std::size_t maxSize);

} // namespace GUITestRunner
