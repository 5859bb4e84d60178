#pragma once

// The one writer for files a run or a window produces (reports, saved results, settings):
// a regular file is replaced whole or not at all, anything else the path names (a device,
// a FIFO, a socket, an open descriptor) is written straight through and never replaced.

#include "platform/system/Descriptor.h"
#include "platform/system/SysUtils.h"

#include <chrono>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace sys {

// A file that cannot be created, written or put in place.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// What the path names decides how it is written:
// - a regular file, a missing one, or a symbolic link to either: the content goes to a new
//   file in the same folder that is renamed over the target, so readers see the old file or
//   the new one, never half of it. A replaced file keeps its mode, and its owner where the
//   process may keep it; a new one gets the usual mode (0666 less the umask); links stay
//   links; missing parent folders are created.
// - a character device (/dev/null), a FIFO or a socket: opened without blocking and written
//   straight through; a FIFO nobody reads is an error ("nobody reads FIFO ...").
// - a link in /proc (/dev/stdout, /dev/fd/N): written through that descriptor, after what it
//   already holds.
// Links are followed as the kernel follows them with fs.protected_symlinks on: another
// user's link in a sticky, world-writable folder (/tmp) is refused, on the folders of the
// path as on its final name, and nothing is written or created (see ProtectedLinks.h).
// Nothing is created before Commit, so a writer abandoned before it (a run that never ends,
// an exception) leaves nothing behind. While the new file has a name of its own (the moments
// before its rename), SIGINT and SIGTERM remove it before they end the process.
class TOutputFile {
public:
    // Checks, creating nothing, that `path` can be written; raises EInOutError with one
    // sentence when not, so that a caller finds out before any work is done.
    // `straightDeadline` bounds a straight write (a FIFO, a device, a socket): zero waits as
    // long as the reader takes (a console's `--xml=/dev/stdout | less`); a positive value
    // makes it non-blocking, failing once no byte could be written for that long, for a
    // caller whose thread must never block on a file (a window's event loop).
    explicit TOutputFile(std::string path, std::chrono::milliseconds straightDeadline =
                                               std::chrono::milliseconds::zero());

    const std::string& Path() const { return path_; }

    // Writes `content` as described above. Raises EInOutError with one sentence (a failed
    // write, fsync or close included); the path is then as it was, and no file or folder the
    // writer made is left. Once only.
    void Commit(std::string_view content);

private:
    std::string path_;
    std::chrono::milliseconds straightDeadline_;
    bool committed_ = false;
    // A FIFO the check opened, held for the commit.
    TDescriptor fifo_;
    dev_t fifoDevice_ = 0;
    ino_t fifoInode_ = 0;
};

} // namespace sys
