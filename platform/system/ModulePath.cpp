/*
 * Finds the running program's path through Linux's /proc and cuts a path down to a test name.
 */
#include "platform/system/ModulePath.h"

#include "platform/system/SysUtils.h"

#include <filesystem>
#include <system_error>

namespace sys {

std::string ModuleFileName() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string TestNameFromPath(std::string_view path) {
    const std::string_view trimmed = TrimBlanks(path);
    const std::size_t slash = trimmed.find_last_of('/');
    // Trimming came first, so blanks after the name are gone; a path ending in a slash gives an
    // empty name.
    const std::string_view fileName =
        slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    return TruncateUtf8(fileName, MaxTestNameLength);
}

} // namespace sys
