#pragma once

// For tests only: the writer's fallback for file systems without unnamed temporary files,
// forced where the file system has them, a fault injected once its temporary is named, and
// the system calls of a commit replaced, so that a failed open, write, fsync or rename (or a
// rename another program follows at once with a file of its own) can be brought about.

#include <cstddef>
#include <sys/types.h>

namespace sys {

// While `on`, a replaced file is written through a named temporary beside it; `named`, when
// given, is called as soon as that temporary exists (a test's child ends itself there, as
// a SIGKILL would end a writer).
void ForceNamedTemporaries(bool on, void (*named)() = nullptr);

// The calls a commit makes to open its temporary file (with O_TMPFILE, or by name with
// O_CREAT), write to a file, flush it to the disk and put it in place.
struct TWriterCalls {
    int (*OpenAt)(int folder, const char* name, int flags, mode_t mode);
    ssize_t (*Write)(int fd, const void* data, std::size_t size);
    int (*Fsync)(int fd);
    int (*RenameAt)(int fromFolder, const char* from, int toFolder, const char* to);
};

// The system's own calls, for a replacement to hand on to.
TWriterCalls SystemWriterCalls();
// Every commit from now on makes `calls` instead; set while no commit runs.
void ReplaceWriterCalls(const TWriterCalls& calls);

} // namespace sys
