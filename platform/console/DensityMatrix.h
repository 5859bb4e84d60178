#pragma once

// The console's picture of a run at several densities, printed once every density has
// ended so that nothing interleaves: a matrix with one row per test and one column per
// density (each cell the outcome word and the time), then each failure and error with its
// density, class, message and place, then one summary line per density and a total.

#include "platform/console/DensityResults.h"

#include <ostream>
#include <vector>

namespace TextTestRunner {

// With `brief`, only the failures and errors and the summary lines.
void PrintDensityMatrix(std::ostream& out, const std::vector<TDensityResult>& results, bool brief);

} // namespace TextTestRunner
