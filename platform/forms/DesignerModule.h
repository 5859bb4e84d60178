#pragma once

// Qt's form loader (libQt6UiTools, which brings Qt's OpenGL libraries along) lives in a
// module of its own beside the programs, opened when the first Qt Designer form is loaded:
// linked into the programs, it was mapped and relocated at every start of the window, which
// most runs never ask for.

#include "platform/forms/DesignerScan.h"

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace forms {

// The module's file, beside the executable (installed: beside the programs).
inline constexpr std::string_view DesignerModuleFile = "TestProgramDesigner.so";
// Its one exported function, extern "C": returns its TDesignerLoader.
inline constexpr const char* DesignerModuleEntry = "TestProgramDesignerLoader";

// What the module offers. Its types are this build's own: a module of another build is
// refused by Version rather than called with a layout it does not share.
struct TDesignerLoader {
    static constexpr int ThisVersion = 1;
    int Version = ThisVersion;
    // Qt's loader's widget tree for `bytes`, which `scan` has read; images are looked for in
    // `folder`. Custom classes the program cannot create, OpenGL widgets and Qt's messages
    // while loading become notes. Null with the loader's reason (possibly empty) in `error`.
    QWidget* (*Load)(std::string_view bytes, const TDesignerScan& scan, const std::string& folder,
                     std::vector<std::string>& notes, std::string& error) = nullptr;
};

// The module at `path`, opened once and kept; raises sys::Exception, one sentence naming
// the path, when it is missing or is not this build's.
const TDesignerLoader& OpenDesignerModule(const std::string& path);

// The loader the Designer forms use: the module beside the executable, opened on the first
// call, unless UseDesignerLoader gave one.
const TDesignerLoader& DesignerLoader();

// A loader linked into the program itself (the fuzz harness) or opened from a path of the
// caller's (the tests, whose executables lie elsewhere) in place of the module.
void UseDesignerLoader(const TDesignerLoader& loader);

} // namespace forms

// The module's entry: defined by DesignerLoader.cpp, in the module and where it is linked.
extern "C" const forms::TDesignerLoader* TestProgramDesignerLoader();
