#include "platform/runner/run/DensityPictures.h"

#include "platform/console/DensityHtml.h"
#include "platform/report/HtmlReport.h"

#include <sstream>

#include <sys/stat.h>

namespace GUITestRunner {

TDensityPictures TDensityPictures::Load(const std::vector<TextTestRunner::TDensityResult>& results,
                                        const std::string& folder) {
    TDensityPictures pictures;
    std::ostringstream err;
    // The folder is the run's own, made by the window: one that is now a link (or anything
    // but a folder) would bring pictures from elsewhere into the pane and the saved report.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        std::vector<TextTestRunner::TDensityResult> unpictured = results;
        for (TextTestRunner::TDensityResult& result : unpictured) {
            result.Pictures.clear();
        }
        pictures.runs_ = TextTestRunner::DensityReportPictures(unpictured, folder, err);
        pictures.problems_.push_back(
            "No picture of the run was read: its pictures folder had been replaced.");
    } else {
        pictures.runs_ = TextTestRunner::DensityReportPictures(results, folder, err);
    }
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            pictures.problems_.push_back(line);
        }
    }
    for (const TextTestRunner::TDensityResult& result : results) {
        if (!result.RunName.empty()) {
            pictures.runName_ = result.RunName;
            break;
        }
    }
    return pictures;
}

TPictureSets TDensityPictures::Sets() const {
    TPictureSets sets;
    for (const report::TDensityRun& run : runs_) {
        std::vector<report::TFormPicture>& set = sets[run.Density];
        for (const report::TFormPicture& shot : run.Pictures) {
            if (!shot.Png.empty()) { // one that could not be read is a sentence, not a picture
                set.push_back(shot);
            }
        }
    }
    return sets;
}

bool TDensityPictures::Unread(const std::string& path) const {
    for (const report::TDensityRun& run : runs_) {
        for (const report::TFormPicture& shot : run.Pictures) {
            if (shot.TestPath == path && shot.Png.empty()) {
                return true;
            }
        }
    }
    return false;
}

std::string TDensityPictures::Report(const std::vector<TextTestRunner::TDensityResult>& results,
                                     const std::string& runName) const {
    std::vector<report::TDensityRun> runs = runs_;
    TextTestRunner::AddDensityReportRows(runs, results);
    return report::HtmlReport(runs, runName.empty() ? runName_ : runName);
}

} // namespace GUITestRunner
