#include "platform/console/DensityHtml.h"

#include "platform/console/TerminalText.h"
#include "platform/system/SmallFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace TextTestRunner {

namespace {

report::TOutcome OutcomeOf(TPairOutcome outcome) {
    switch (outcome) {
    case TPairOutcome::Passed:
        return report::TOutcome::Passed;
    case TPairOutcome::Failed:
        return report::TOutcome::Failed;
    case TPairOutcome::Error:
        return report::TOutcome::Error;
    case TPairOutcome::NotRun:
        break;
    }
    return report::TOutcome::NotRun;
}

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

class TPictureReader {
public:
    TPictureReader(const std::string& folder, std::ostream& err)
        : folder_(folder)
        , err_(err) {}

    // The PNG bytes of `name` in the folder; empty for no name, or when it cannot be read.
    std::string Png(const std::string& name, int* width = nullptr, int* height = nullptr) {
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
            err_ << TerminalText("The picture \"" + path +
                                 "\" cannot be shown in the report: " + problem + ".")
                 << '\n';
            return {};
        }
        if (width && height) {
            *width = size->first;
            *height = size->second;
        }
        return png;
    }

private:
    const std::string& folder_;
    std::ostream& err_;
};

std::vector<report::TTestRow> DensityReportRows(const TDensityResult& result) {
    std::vector<report::TTestRow> rows;
    rows.reserve(result.Tests.size());
    for (const TPairResult& test : result.Tests) {
        report::TTestRow& row = rows.emplace_back();
        row.Path = test.Path();
        row.Outcome = OutcomeOf(test.Outcome);
        row.Milliseconds = std::chrono::duration<double, std::milli>(test.Duration).count();
        for (const TPairProblem& problem : test.Problems) {
            row.Problems.push_back({!problem.IsFailure, problem.ExceptionClass, problem.Message,
                                    problem.File.empty()
                                        ? std::string()
                                        : problem.File + ':' + std::to_string(problem.Line)});
        }
    }
    return rows;
}

} // namespace

void AddDensityReportRows(std::vector<report::TDensityRun>& runs,
                          const std::vector<TDensityResult>& results) {
    for (std::size_t i = 0; i < runs.size() && i < results.size(); ++i) {
        runs[i].Tests = DensityReportRows(results[i]);
    }
}

std::vector<report::TDensityRun> DensityReportPictures(const std::vector<TDensityResult>& results,
                                                       const std::string& picturesFolder,
                                                       std::ostream& err) {
    TPictureReader reader(picturesFolder, err);
    std::vector<report::TDensityRun> runs;
    runs.reserve(results.size());
    for (const TDensityResult& result : results) {
        report::TDensityRun& run = runs.emplace_back();
        run.Density = result.Density;
        run.Problem = result.Problem;
        for (const TPairPicture& picture : result.Pictures) {
            if (picture.Test >= result.Tests.size()) {
                continue;
            }
            report::TFormPicture& shot = run.Pictures.emplace_back();
            shot.TestPath = result.Tests[picture.Test].Path();
            shot.Form = picture.Form;
            shot.Png = reader.Png(picture.Picture, &shot.Width, &shot.Height);
            shot.OverlayPng = reader.Png(picture.Overlay);
            shot.DiffPng = reader.Png(picture.Diff);
            shot.Warnings = picture.Warnings;
            shot.Reference = picture.Reference;
            shot.ReferenceFailed = picture.ReferenceFailed;
        }
    }
    return runs;
}

std::vector<report::TDensityRun> DensityReportRuns(const std::vector<TDensityResult>& results,
                                                   const std::string& picturesFolder,
                                                   std::ostream& err) {
    std::vector<report::TDensityRun> runs = DensityReportPictures(results, picturesFolder, err);
    AddDensityReportRows(runs, results);
    return runs;
}

} // namespace TextTestRunner
