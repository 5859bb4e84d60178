/*
 * Reads which part of the suite this process is to run and touches the files that report it.
 * ShardFromEnvironment merges two pairs of variables into one TShard and gathers the status files
 * in it; CheckStatusFiles and TouchStatusFiles later walk that list. The check only asks whether a
 * touch could work, while the touch follows the links again, because the file system may have
 * changed in between. Each refusal raised here is an EUsageError that names the variable or file
 * at fault.
 */
#include "platform/console/Sharding.h"

#include "platform/console/TestFilter.h"
#include "platform/system/NumberText.h"
#include "platform/system/ProtectedLinks.h"
#include "platform/system/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace TextTestRunner {

namespace {

// An unset variable gives nothing, but one that is set and does not parse throws, so that a typing
// error cannot turn one shard into the whole suite.
std::optional<int> ReadInteger(const TEnvironment& environment, const char* name) {
    const char* value = environment(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::optional<int> number = sys::NumberFrom<int>(value);
    if (!number) {
        throw EUsageError(std::string(name) + "=\"" + value + "\" is not a whole number.");
    }
    return number;
}

// One pair of variables; nothing when neither is set.
std::optional<TShard> ReadPair(const TEnvironment& environment, const char* totalName,
                               const char* indexName) {
    const std::optional<int> total = ReadInteger(environment, totalName);
    const std::optional<int> index = ReadInteger(environment, indexName);
    if (!total && !index) {
        return std::nullopt;
    }
    // With only the total set, the message names the index as the missing one, and the other way
    // round.
    if (!total || !index) {
        throw EUsageError(std::string(total ? indexName : totalName) + " is not set, but " +
                          (total ? totalName : indexName) + " is; set both or neither.");
    }
    // TShard::Owns divides by Total, so zero must not get past here. With a total of 3 the index
    // may be 0 to 2; an index of 3 would own no test, as i % 3 never reaches it.
    if (*total < 1 || *index < 0 || *index >= *total) {
        throw EUsageError(std::string(indexName) + "=" + std::to_string(*index) + " and " +
                          totalName + "=" + std::to_string(*total) +
                          " are inconsistent: the index must be at least 0 and below the total.");
    }
    TShard shard;
    shard.Index = *index;
    shard.Total = *total;
    return shard;
}

} // namespace

TShard ShardFromEnvironment(const TEnvironment& environment) {
    const std::optional<TShard> bazel =
        ReadPair(environment, "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX");
    const std::optional<TShard> gtest =
        ReadPair(environment, "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX");
    if (bazel && gtest && (bazel->Index != gtest->Index || bazel->Total != gtest->Total)) {
        throw EUsageError("TEST_SHARD_INDEX/TEST_TOTAL_SHARDS and "
                          "GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS choose different shards.");
    }
    // When both pairs are set they are equal by now, so the order of choice does not matter. With
    // neither, the default of index 0 and total 1 owns every test.
    TShard shard = bazel ? *bazel : gtest ? *gtest : TShard{};
    // Gathered even when no shard was asked for. A file named by both variables is listed, and so
    // touched, twice.
    for (const char* name : {"TEST_SHARD_STATUS_FILE", "GTEST_SHARD_STATUS_FILE"}) {
        const char* file = environment(name);
        if (file != nullptr && *file != '\0') {
            shard.StatusFiles.emplace_back(file);
        }
    }
    return shard;
}

namespace {

// Where a status file's links lead, followed under the rule for shared folders: another
// user's link in /tmp must not make this process create or touch a file of their choosing.
sys::TFollowedPath FollowStatusFile(const std::string& file) {
    sys::TFollowedPath followed = sys::FollowLinks(file);
    // Only a refusal throws here. Failed and Procfs go back to the caller, which must look at End
    // before it uses Path.
    if (followed.End == sys::TFollowedPath::TEnd::Refused) {
        throw EUsageError("Cannot touch the shard status file " + file + ": " +
                          followed.Planted->Sentence() + ".");
    }
    return followed;
}

} // namespace

void CheckStatusFiles(const TShard& shard) {
    for (const std::string& file : shard.StatusFiles) {
        // Called for its refusal alone; the calls below follow links themselves.
        FollowStatusFile(file);
        const std::string folder = sys::FolderOf(file);
        struct stat status {};
        const bool exists = ::stat(file.c_str(), &status) == 0;
        // An existing file must be writable and no folder; for a missing one its folder must allow
        // writing and searching, which creating an entry takes. AT_EACCESS asks for the effective
        // user, as open() will.
        if (exists ? S_ISDIR(status.st_mode) ||
                         ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0
                   : ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            // A folder is found by a stat() that succeeded, which leaves no reason in errno, so
            // EISDIR is supplied; otherwise errno is that of the failed faccessat().
            const int error = exists && S_ISDIR(status.st_mode) ? EISDIR : errno;
            throw EUsageError("Cannot touch the shard status file " + file + ": " +
                              std::strerror(error) + "; name one that can be written.");
        }
    }
}

void TouchStatusFiles(const TShard& shard) {
    for (const std::string& file : shard.StatusFiles) {
        const sys::TFollowedPath followed = FollowStatusFile(file);
        // Non-blocking: a FIFO nobody reads would hold open() before the first test for ever.
        constexpr int Flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd = -1;
        // Nothing is opened and fd stays -1, so the error set here is reported by the common
        // branch below.
        if (followed.End == sys::TFollowedPath::TEnd::Failed) {
            errno = followed.Error;
        } else if (followed.End == sys::TFollowedPath::TEnd::Procfs) {
            // Opened by the name given: the text of such a link, as for a pipe, need not be a path
            // that can be opened.
            fd = ::open(file.c_str(), Flags, 0666); // an open file of a process
        } else {
            fd = sys::OpenWithoutLinks(followed.Path, Flags, 0666);
        }
        // Opening without O_TRUNC changes neither the content nor the time of an existing file;
        // futimens() with null sets its times to now.
        if (fd < 0 || ::futimens(fd, nullptr) != 0) {
            // Saved first, as close() and stat() may overwrite errno.
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            struct stat status {};
            // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader, but
            // devices can give it too, hence the look at the file's type.
            if (error == ENXIO && ::stat(file.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
                throw EUsageError("Cannot touch the shard status file " + file +
                                  ": nobody reads FIFO " + followed.Path +
                                  "; start its reader first, or name a file.");
            }
            throw EUsageError("Cannot touch the shard status file " + file + ": " +
                              std::strerror(error) + ".");
        }
        ::close(fd);
    }
}

} // namespace TextTestRunner
