#pragma once

// For tests only: the writer's fallback for file systems without unnamed temporary files,
// forced where the file system has them, and a fault injected once its temporary is named.

namespace sys {

// While `on`, a replaced file is written through a named temporary beside it; `named`, when
// given, is called as soon as that temporary exists (a test's child ends itself there, as
// a SIGKILL would end a writer).
void ForceNamedTemporaries(bool on, void (*named)() = nullptr);

} // namespace sys
