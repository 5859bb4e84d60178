#pragma once

// Where a program keeps its settings file: beside its executable when it runs from its
// build tree (as always), in the user's configuration folder when it is installed, since
// a package owns every file of its folders and the user may not write there.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace sys {

// Reads one environment variable (nullptr when unset); std::getenv in the program.
using TGetEnv = std::function<const char*(const char* name)>;

// True when `executable` lies in a folder named "bin" whose prefix holds the program's menu
// entry, share/applications/<PackageName()>.desktop: the layout its package and
// `cmake --install` create, and that no build tree or copied executable has.
bool IsInstalled(const std::filesystem::path& executable);

// The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute path (the
// XDG rule: a relative one is ignored), else $HOME/.config, else the account's home folder
// and .config. Empty when none is known.
std::filesystem::path UserConfigFolder(const TGetEnv& getEnv);

// The settings file `fileName` of the program at `executable`: in UserConfigFolder()/
// <executable's file name>/ when it is installed, else beside the executable. Empty for an
// installed program with no known configuration folder: it then has nowhere to save.
std::filesystem::path SettingsFileOf(const std::filesystem::path& executable,
                                     std::string_view fileName, const TGetEnv& getEnv);

} // namespace sys
