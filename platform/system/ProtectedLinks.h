#pragma once

// Symbolic links followed as the kernel follows them with fs.protected_symlinks on, in our
// own code: the writer and the readers resolve paths themselves (or run where that setting
// is off), so the kernel's protection would not apply. A link in a sticky, world-writable
// folder (/tmp) is followed only when its owner is the process's effective user or the
// folder's owner; another user's link there may have been planted to make this process
// write or read a file of its choosing.

#include <optional>
#include <string>

#include <sys/stat.h>

namespace sys {

// Whether the rule lets this process follow a link with status `link` (lstat) that lies in
// a folder with status `folder`.
bool MayFollowLink(const struct stat& link, const struct stat& folder);

// A link the rule does not follow.
struct TPlantedLink {
    std::string Link;
    uid_t Owner = 0;
    std::string Folder;
    // The link is the path itself, not a folder on it nor a link's target.
    bool IsThePath = false;
    // "<link> is a symbolic link owned by <user> in the shared folder <folder>; not
    // followed, as another user may have planted it" (no final full stop).
    std::string Sentence() const;
    // The same without the link's name in front: "is a symbolic link owned by ...".
    std::string Reason() const;
};

// What a path leads to once every link on the way is followed under the rule.
struct TFollowedPath {
    enum class TEnd {
        Found,   // Path names something that exists (Status is its lstat)
        Missing, // Path names what does not exist yet; its folders exist up to a point
        Procfs,  // Path is a link in /proc (/proc/self/fd/1), which stands for an open file
                 // rather than naming one; Status is the link's lstat
        Refused, // Planted says which link the rule refused
        Failed,  // Error says why (ENOTDIR, EACCES, ELOOP, ENOENT for a link used as a
                 // folder that leads nowhere)
    };
    TEnd End = TEnd::Failed;
    // Free of links but for a final one left unfollowed: every folder on it is a real one.
    std::string Path;
    struct stat Status {};
    std::optional<TPlantedLink> Planted;
    int Error = 0;
};

// Follows the links of `path` one component at a time (folders and the final name; the
// final link too unless `followFinal` is false, when Found may then name a link). A link
// to a file not made yet leads to where it will be (Missing); a link used as a folder must
// lead to one. Relative paths stay relative.
TFollowedPath FollowLinks(const std::string& path, bool followFinal = true);

// open(2) of a path that must have no link anywhere on it (one that FollowLinks returned),
// so that a link swapped in since is not followed: ELOOP then. Where the kernel cannot
// refuse links on the folders, only a final link is refused.
int OpenWithoutLinks(const std::string& path, int flags, mode_t mode = 0);

} // namespace sys
