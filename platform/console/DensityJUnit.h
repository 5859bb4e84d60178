#pragma once

// One JUnit XML report for a run at several densities: one <testsuite> per density, named
// after it and carrying a "density" property, so that JUnit readers and CI servers tell
// the same test at two densities apart. Text is escaped as the one-density report does it.

#include "platform/console/DensityResults.h"

#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

// `runName` names the whole run (the root suite's name). A density whose run broke before
// it named any test gets one testcase, named after the run, holding the problem as an error.
std::string DensityJUnitReport(const std::vector<TDensityResult>& results,
                               std::string_view runName);

} // namespace TextTestRunner
