#pragma once

// The console's picture of a run at several densities, printed once every density has
// ended so that nothing interleaves: a matrix with one row per test and one column per
// density (each cell the outcome word and the time), then each failure and error with its
// density, class, message and place, then one summary line per density and a total.

#include "platform/testing/OutcomeRecord.h"

#include <ostream>
#include <string>
#include <vector>

namespace TextTestRunner {

// With `brief`, only the failures and errors and the summary lines. The rows follow
// `order` (test paths) where given: a shard's densities run disjoint sets of tests, whose
// order among each other only the whole list knows. With `colour`, the words are tinted as a
// run at one density tints them; the matrix itself is not.
void PrintDensityMatrix(std::ostream& out, const std::vector<TestFramework::TRunRecord>& results,
                        bool brief, const std::vector<std::string>& order = {},
                        bool colour = false);

} // namespace TextTestRunner
