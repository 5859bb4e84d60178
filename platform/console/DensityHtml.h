#pragma once

// The HTML report of a run at several densities: the one report writer fed one
// report::TDensityRun per density, made from that density's record and the pictures its
// child wrote into the pictures folder.

#include "platform/console/DensityResults.h"
#include "platform/report/ReportModel.h"

#include <ostream>
#include <string>
#include <vector>

namespace TextTestRunner {

// The report's view of each density. A picture that cannot be read (gone, not a PNG) is
// one sentence on `err` and shows as no picture.
std::vector<report::TDensityRun> DensityReportRuns(const std::vector<TDensityResult>& results,
                                                   const std::string& picturesFolder,
                                                   std::ostream& err);

// The same in two halves, for a reader that wants the pictures at once and the rows only
// when it writes a report: each density with its pictures read and no rows, and then each
// run given the rows of the result at its place.
std::vector<report::TDensityRun> DensityReportPictures(const std::vector<TDensityResult>& results,
                                                       const std::string& picturesFolder,
                                                       std::ostream& err);
void AddDensityReportRows(std::vector<report::TDensityRun>& runs,
                          const std::vector<TDensityResult>& results);

} // namespace TextTestRunner
