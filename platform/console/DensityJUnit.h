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
// Each case is named after its test and density ("TestScaleValue at 96 dpi"), in its test's
// class; its pictures' layout warnings and, with `picturesFolder` (the folder the children
// pictured into, as the user named it), their files are its notes, as at one density.
std::string DensityJUnitReport(const std::vector<TDensityResult>& results, std::string_view runName,
                               const std::string& picturesFolder = {});

// "TestScaleValue at 96 dpi": a test's name at a density, as the report names its case.
std::string DensityTestName(std::string_view name, int density);
// The line a layout warning of the test at `path` is printed as ("WARN  path: warning").
std::string DensityWarningLine(std::string_view path, std::string_view warning);

} // namespace TextTestRunner
