#pragma once

// The JUnit report of a run at several densities: the one JUnit writer, by density (one
// <testsuite> per density, each case named after its test and density).

#include "platform/testing/JUnitReport.h"
#include "platform/testing/OutcomeRecord.h"

#include <span>
#include <string>
#include <string_view>

namespace TextTestRunner {

using TestFramework::DensityTestName;
using TestFramework::DensityWarningLine;

// `runName` names the whole run (the root suite's name); with `picturesFolder` (the folder the
// children pictured into, as the user named it) each picture's file is a property of its test.
inline std::string DensityJUnitReport(std::span<const TestFramework::TRunRecord> results,
                                      std::string_view runName,
                                      const std::string& picturesFolder = {}) {
    TestFramework::TJUnitOptions options;
    options.Shape = TestFramework::TJUnitShape::ByDensity;
    options.PicturesFolder = picturesFolder;
    return TestFramework::JUnitReport(results, runName, options);
}

} // namespace TextTestRunner
