#pragma once

// Whether a debugger is attached: breaking at a failure raises SIGTRAP only then. A tracer
// that is no debugger (strace, ltrace, a profiler) would let the signal kill the run. Both
// runners ask: the window's Break on failures and the console's --break-on-failure.

#include <string_view>

namespace sys {

// The tracer's process id from a process status text (as /proc/<pid>/status gives it): its
// "TracerPid:" line. 0 when there is none or the text is unreadable.
long TracerPid(std::string_view procStatus);

// Whether a process name (/proc/<pid>/comm, at most 15 bytes, maybe with a newline) is a
// debugger's: gdb, gdbserver, lldb, lldb-server and the like, with or without a version
// suffix ("lldb-server-14").
bool IsDebuggerName(std::string_view comm);

// Whether this process is traced now by a debugger, named by the tracer's process.
bool DebuggerAttached();

} // namespace sys
