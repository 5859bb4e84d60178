/*
 * Keeps the pictures of a finished run in memory, grouped by density, for the pane and for the
 * HTML report. Load fills the object, and the other methods work from that memory alone, so the
 * folder can be removed once Load returns. A picture that could not be read stays in its group
 * with empty Png bytes, which is what Sets and Unread look for.
 */
#include "platform/runner/run/DensityPictures.h"

#include "platform/console/DensityHtml.h"
#include "platform/report/HtmlReport.h"

#include <sys/stat.h>

namespace GUITestRunner {

using namespace TestFramework;

TDensityPictures TDensityPictures::Load(const std::vector<TRunRecord>& results,
                                        const std::string& folder) {
    TDensityPictures pictures;
    // The folder is the run's own, made by the window: one that is now a link (or anything
    // but a folder) would bring pictures from elsewhere into the pane and the saved report.
    struct stat status {};
    // lstat looks at the link itself, so a link to a folder fails S_ISDIR; a trailing slash in
    // `folder` would make it follow the link.
    const bool readable = ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (!readable) {
        pictures.problems_.push_back(
            "No picture of the run was read: its pictures folder had been replaced.");
    }
    TextTestRunner::TPictureFiles files(folder);
    for (const TRunRecord& result : results) {
        // Creates the density's entry even when its tests took no pictures; two results of one
        // density share a set.
        std::vector<TPictureRecord>& set = pictures.pictures_[result.Density];
        for (const TOutcomeRecord& test : result.Tests) {
            for (const TPictureRecord& taken : test.Pictures) {
                TPictureRecord& picture = set.emplace_back(taken);
                // The set is flat across tests, so Unread needs this path to match a picture to
                // its test.
                picture.TestPath = test.Path();
                if (readable) {
                    files.Read(picture);
                }
            }
        }
    }
    pictures.problems_.insert(pictures.problems_.end(), files.Problems().begin(),
                              files.Problems().end());
    // The first name that isn't empty wins: "", "a", "b" give "a".
    for (const TRunRecord& result : results) {
        if (!result.RunName.empty()) {
            pictures.runName_ = result.RunName;
            break;
        }
    }
    return pictures;
}

TPictureSets TDensityPictures::Sets() const {
    TPictureSets sets;
    for (const auto& [density, pictures] : pictures_) {
        std::vector<TPictureRecord>& set = sets[density];
        for (const TPictureRecord& shot : pictures) {
            if (!shot.Png.empty()) { // one that could not be read is a sentence, not a picture
                set.push_back(shot);
            }
        }
    }
    return sets;
}

bool TDensityPictures::Unread(const std::string& path) const {
    for (const auto& [density, pictures] : pictures_) {
        for (const TPictureRecord& shot : pictures) {
            if (shot.TestPath == path && shot.Png.empty()) {
                return true;
            }
        }
    }
    return false;
}

std::string TDensityPictures::Report(const std::vector<TRunRecord>& results,
                                     const std::string& runName) const {
    std::vector<TRunRecord> runs = results;
    for (TRunRecord& run : runs) {
        for (TOutcomeRecord& test : run.Tests) {
            test.Pictures.clear(); // given back below, with their bytes
        }
        // A density that was not loaded keeps its tests and gets no pictures.
        if (const auto found = pictures_.find(run.Density); found != pictures_.end()) {
            AddPictures(run, found->second);
        }
    }
    return report::HtmlReport(runs, runName.empty() ? runName_ : runName);
}

} // namespace GUITestRunner
