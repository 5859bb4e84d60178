#pragma once

// Standard input, output and error that the parent left closed are opened on /dev/null, so
// that the first file the program opens cannot take descriptor 0, 1 or 2 and receive the
// console lines or error messages meant for them.

namespace sys {

// Call first thing in main, before anything opens a file.
void OpenClosedStandardStreams();

} // namespace sys
