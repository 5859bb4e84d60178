#pragma once

// The pictures of a run at several densities, read once the run is over from the private
// folder the console program pictured into, by the console's own reader (regular files
// only, never past its cap): the Pictures pane shows them side by side, and File > Save
// report... writes them when the console program wrote no report.

#include "platform/runner/run/WindowPictures.h"
#include "platform/testing/OutcomeRecord.h"

#include <string>
#include <vector>

namespace GUITestRunner {

class TDensityPictures {
public:
    // The pictures `results` name, read from `folder`; each one that cannot be read (gone, not
    // a regular file, not a PNG) is left out with a sentence saying why.
    static TDensityPictures Load(const std::vector<TestFramework::TRunRecord>& results,
                                 const std::string& folder);

    // Density -> its forms, for the Pictures pane.
    TPictureSets Sets() const;
    // The test at `path` left pictures that could not be read.
    bool Unread(const std::string& path) const;
    // One sentence per picture that could not be read.
    const std::vector<std::string>& Problems() const { return problems_; }
    // The all-densities HTML report of `results` (those the pictures were loaded for) with the
    // pictures read, by the console's report writer, named `runName` (the window's run), else
    // after the stream's run. Made here, not when the run ends: a run of many tests would
    // otherwise stall the window for a report nobody may ask for.
    std::string Report(const std::vector<TestFramework::TRunRecord>& results,
                       const std::string& runName) const;

private:
    // Per density, every picture its tests took (those that could not be read without bytes),
    // each naming its test.
    TPictureSets pictures_;
    std::vector<std::string> problems_;
    std::string runName_;
};

} // namespace GUITestRunner
