#pragma once

// Splitting one suite over several processes or machines, as Bazel's test runner and
// GoogleTest agree: TEST_TOTAL_SHARDS and TEST_SHARD_INDEX (or GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX) choose the shard, and the file named by TEST_SHARD_STATUS_FILE is
// touched to tell Bazel that the runner understood them.

#include <functional>
#include <string>
#include <vector>

namespace TextTestRunner {

// Looks up an environment variable: its value, or null when it is not set.
using TEnvironment = std::function<const char*(const char* name)>;

struct TShard {
    int Index = 0;
    int Total = 1;
    // The files to touch before running (TEST_SHARD_STATUS_FILE, GTEST_SHARD_STATUS_FILE).
    std::vector<std::string> StatusFiles;

    // Test i of the chosen tests, in declaration order, runs in shard i mod Total.
    bool Owns(std::size_t i) const {
        return static_cast<int>(i % static_cast<std::size_t>(Total)) == Index;
    }
};

// The shard the environment asks for; one shard of one when no variable is set. Raises
// EUsageError when the variables are not numbers, when only one of a pair is set, when the
// index is negative or not below the total, and when the two pairs disagree.
TShard ShardFromEnvironment(const TEnvironment& environment);

// Checks, creating nothing, that each status file could be touched; raises EUsageError when
// it could not.
void CheckStatusFiles(const TShard& shard);
// Creates each status file (or renews its time); raises EUsageError when it cannot.
void TouchStatusFiles(const TShard& shard);

} // namespace TextTestRunner
