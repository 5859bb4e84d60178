/*
 * Picks the settings path from the disk and the environment on each call, creating nothing and
 * keeping nothing in between. SettingsFileOf asks IsInstalled first, and a program that is not
 * installed never reaches the environment. For an installed one UserConfigFolder tries two
 * variables, then AccountHome, and an empty path passed back up means that no folder is known.
 */
#include "platform/system/SettingsLocation.h"

#include "platform/system/Version.h"

#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace sys {

namespace {

std::filesystem::path AccountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return {};
    }
    // The entry's strings lie in buffer, so the path must copy pw_dir before this function
    // returns.
    return found->pw_dir;
}

} // namespace

bool IsInstalled(const std::filesystem::path& executable) {
    const std::filesystem::path bin = executable.parent_path();
    if (bin.filename() != "bin") {
        return false;
    }
    std::error_code error;
    const std::filesystem::path entry =
        bin.parent_path() / "share" / "applications" / (std::string(PackageName()) + ".desktop");
    // With the error_code form, a folder that is missing or cannot be read counts as not installed
    // instead of raising.
    return std::filesystem::is_regular_file(entry, error);
}

std::filesystem::path UserConfigFolder(const TGetEnv& getEnv) {
    if (const char* config = getEnv("XDG_CONFIG_HOME"); config && *config == '/') {
        return config;
    }
    if (const char* home = getEnv("HOME"); home && *home == '/') {
        return std::filesystem::path(home) / ".config";
    }
    const std::filesystem::path home = AccountHome();
    return home.is_absolute() ? home / ".config" : std::filesystem::path();
}

std::filesystem::path SettingsFileOf(const std::filesystem::path& executable,
                                     std::string_view fileName, const TGetEnv& getEnv) {
    if (!IsInstalled(executable)) {
        return executable.parent_path() / fileName;
    }
    // Never the package's own folder, even when no configuration folder is known.
    const std::filesystem::path config = UserConfigFolder(getEnv);
    // For example, /usr/bin/app with HOME=/home/u and no XDG_CONFIG_HOME gives
    // /home/u/.config/app/ followed by fileName.
    return config.empty() ? std::filesystem::path() : config / executable.filename() / fileName;
}

} // namespace sys
