#pragma once

// Reads a small regular file whole, and nothing else: a FIFO, a device, a directory or a
// file past the size cap is refused at once, so a hostile file can neither block the
// reader nor make it read for ever.

#include <cstddef>
#include <optional>
#include <string>

namespace sys {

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

// Which symbolic links on the way are followed.
enum class TLinks {
    // Every link but one another user may have planted: a link in a sticky, world-writable
    // folder is followed only when it is the process's user's or the folder owner's.
    Protected,
    // No link as the file itself ("is a symbolic link"), for files this program made in a
    // folder of its own; the links on the folders above are followed as Protected follows
    // them (a temporary folder may well lie behind a link).
    None,
};

TSmallFile ReadSmallFile(const std::string& path, std::size_t maxSize,
                         TLinks links = TLinks::Protected);

// A file of /proc, which the kernel writes as it is read (its size says nothing): read to
// its end, up to 64 KiB; nothing when it cannot be opened or read.
std::optional<std::string> ReadProcFile(const std::string& path);

} // namespace sys
