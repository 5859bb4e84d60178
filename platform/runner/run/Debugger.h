#pragma once

// The window's name for the system's answer to whether a debugger is attached (Break on
// failures raises SIGTRAP only then): the decision lives in the system library, which the
// console program shares.

#include "platform/system/Debugger.h"

namespace GUITestRunner {

using sys::DebuggerAttached;
using sys::IsDebuggerName;
using sys::TracerAttached;
using sys::TracerPid;

} // namespace GUITestRunner
