#pragma once

// For tests only: the writer's fallback for file systems without unnamed temporary files,
// forced where the file system has them.

namespace sys {

// While on, a replaced file is written through a named temporary beside it.
void ForceNamedTemporaries(bool on);

} // namespace sys
