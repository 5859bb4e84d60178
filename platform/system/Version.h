#pragma once

// The program's version as its build recorded it (the source is generated at build time
// from the CMake project and, in a Git checkout, the commit), for --version, the About box
// and the reports; and the package name its installed files are found under.

#include <string_view>

namespace sys {

// The project's version alone, e.g. "1.0.0".
std::string_view ProjectVersion();
// The version a user quotes in a bug report: "1.0.0 (commit 0123456789ab)", with
// ", modified" after the commit when the checkout had uncommitted changes; the project's
// version alone when not built from a Git checkout.
std::string_view ProgramVersion();
// The name of the program's package, and of its folder under share/ and its menu entry.
std::string_view PackageName();

} // namespace sys
