#include "platform/console/DensityHtml.h"

#include "platform/console/TerminalText.h"
#include "platform/report/ReportModel.h"
#include "platform/system/SmallFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace TextTestRunner {

namespace {

// The file's bytes, or a reason it has none. Only a regular file is read (a FIFO in the
// user's folder must not stall the parent; a link there must not bring another file into
// the report), and never past the cap.
std::string ReadPicture(const std::string& path, std::string& problem) {
    sys::TSmallFile file = sys::ReadSmallFile(path, report::MaxPictureFileSize, sys::TLinks::None);
    switch (file.State) {
    case sys::TSmallFile::TState::Read:
        return std::move(file.Bytes);
    case sys::TSmallFile::TState::Missing:
        problem = std::strerror(ENOENT);
        return {};
    case sys::TSmallFile::TState::Refused:
        problem = "it " + file.Reason;
        return {};
    }
    return {};
}

} // namespace

std::string TPictureFiles::Png(const std::string& name, int* width, int* height) {
    if (name.empty()) {
        return {};
    }
    const std::string path = (std::filesystem::path(folder_) / name).string();
    std::string problem;
    std::string png = ReadPicture(path, problem);
    const auto size = problem.empty() ? report::PngSize(png) : std::nullopt;
    if (problem.empty() && !size) {
        problem = "it is not a PNG picture";
    }
    if (!problem.empty()) {
        // Made safe to show as it is: the path is the user's.
        problems_.push_back(TerminalText("The picture \"" + path +
                                         "\" cannot be shown in the report: " + problem + "."));
        return {};
    }
    if (width && height) {
        *width = size->first;
        *height = size->second;
    }
    return png;
}

void TPictureFiles::Read(TestFramework::TPictureRecord& picture) {
    picture.Png = Png(picture.PictureFile, &picture.Width, &picture.Height);
    picture.OverlayPng = Png(picture.OverlayFile);
    picture.DiffPng = Png(picture.DiffFile);
}

void ReadDensityPictures(std::span<TestFramework::TRunRecord> runs,
                         const std::string& picturesFolder, std::ostream& err) {
    TPictureFiles files(picturesFolder);
    for (TestFramework::TRunRecord& run : runs) {
        for (TestFramework::TOutcomeRecord& test : run.Tests) {
            for (TestFramework::TPictureRecord& picture : test.Pictures) {
                files.Read(picture);
            }
        }
    }
    for (const std::string& problem : files.Problems()) {
        err << problem << '\n';
    }
}

} // namespace TextTestRunner
