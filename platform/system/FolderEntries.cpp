#include "platform/system/FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace sys {

std::vector<std::string> FolderEntries(int folder) {
    std::vector<std::string> names;
    // An O_PATH descriptor cannot be listed: a listing one is opened through it (which
    // needs the folder's search permission). Any other is listed through a duplicate, from
    // the start, which needs nothing more than it was opened with.
    const int flags = ::fcntl(folder, F_GETFL);
    const int listed = flags >= 0 && (flags & O_PATH) != 0
                           ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) {
        return names;
    }
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        ::close(listed);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

} // namespace sys
