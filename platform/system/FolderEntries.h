#pragma once

// The names in a folder, read through its descriptor (a folder reached without following
// links stays the one that was checked): for the cleaners of a run's private folders and
// of a writer's leftover temporaries.

#include <string>
#include <vector>

namespace sys {

// Every name in the open folder `folder` (an O_PATH descriptor too) but "." and "..", from
// its start; none when it cannot be read. The descriptor stays open.
std::vector<std::string> FolderEntries(int folder);

} // namespace sys
