// The all-densities HTML report's view of each density, as the parent makes it from its
// children's records and the pictures they wrote: outcomes, places and a broken run's
// problem carried over, each picture read with its size from its header, and a picture that
// cannot be read said in one sentence naming it and why, shown as none.

#include "platform/console/DensityHtml.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace TextTestRunner;

// The first bytes of a PNG of the given size: all that the report reads of it.
std::string PngHeader(unsigned char width, unsigned char height) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0", 19) + static_cast<char>(width) +
           std::string("\0\0\0", 3) + static_cast<char>(height) + std::string("\x08\x06\0\0\0", 5);
}

void Write(const QTemporaryDir& folder, const char* name, const std::string& bytes) {
    std::ofstream(folder.filePath(name).toStdString(), std::ios::binary) << bytes;
}

TEST(DensityHtml, EachDensityWithItsOutcomesPicturesAndProblem) {
    QTemporaryDir folder;
    Write(folder, "T.A@96.png", PngHeader(200, 100));
    Write(folder, "T.A@96.overlay.png", PngHeader(200, 101));
    Write(folder, "T.B@96.png", "GIF89a, not a PNG at all");
    ASSERT_EQ(::mkfifo(folder.filePath("T.C@96.png").toLocal8Bit().constData(), 0600), 0);
    // A link planted in a shared folder must not bring another picture into the report.
    ASSERT_EQ(::symlink(folder.filePath("T.A@96.png").toLocal8Bit().constData(),
                        folder.filePath("T.E@96.png").toLocal8Bit().constData()),
              0);

    TDensityResult result;
    result.Density = 96;
    result.Problem = "The run at 96 dpi was killed by signal SIGKILL (Killed).";
    result.Tests = {
        {"T", "A", TPairOutcome::Passed, std::chrono::microseconds(1500), {}},
        {"T", "B", TPairOutcome::Failed, {}, {{true, "ETestFailure", "too wide", "a.cpp", 12}}},
        {"T", "C", TPairOutcome::Error, {}, {{false, "child process", "Not run: gone.", "", 0}}}};
    result.Pictures = {
        {0, "TtestForm", "T.A@96.png", "T.A@96.overlay.png", "", {"Edit1 overlaps"}, "", false},
        {1, "TtestForm", "T.B@96.png", "", "", {}, "differs: 5 pixels", true},
        {2, "TtestForm", "T.C@96.png", "", "", {}, "", false},
        {2, "TtestForm", "T.D@96.png", "", "", {}, "", false},
        {2, "TtestForm", "T.E@96.png", "", "", {}, "", false}};
    std::ostringstream err;
    const std::vector<report::TDensityRun> runs =
        DensityReportRuns({result}, folder.path().toStdString(), err);

    ASSERT_EQ(runs.size(), 1u);
    const report::TDensityRun& run = runs[0];
    EXPECT_EQ(run.Density, 96);
    EXPECT_EQ(run.Problem, result.Problem);
    ASSERT_EQ(run.Tests.size(), 3u);
    EXPECT_EQ(run.Tests[0].Path, "T.A");
    EXPECT_EQ(run.Tests[0].Outcome, report::TOutcome::Passed);
    EXPECT_DOUBLE_EQ(run.Tests[0].Milliseconds, 1.5);
    EXPECT_EQ(run.Tests[1].Outcome, report::TOutcome::Failed);
    ASSERT_EQ(run.Tests[1].Problems.size(), 1u);
    EXPECT_FALSE(run.Tests[1].Problems[0].IsError);
    EXPECT_EQ(run.Tests[1].Problems[0].Place, "a.cpp:12");
    EXPECT_EQ(run.Tests[2].Outcome, report::TOutcome::Error);
    EXPECT_TRUE(run.Tests[2].Problems.at(0).IsError);
    EXPECT_EQ(run.Tests[2].Problems[0].Place, "") << "no place for the child's own problem";

    ASSERT_EQ(run.Pictures.size(), 5u);
    const report::TFormPicture& a = run.Pictures[0];
    EXPECT_EQ(a.TestPath, "T.A");
    EXPECT_EQ(a.Png, PngHeader(200, 100));
    EXPECT_EQ(a.OverlayPng, PngHeader(200, 101));
    EXPECT_EQ(a.Width, 200);
    EXPECT_EQ(a.Height, 100);
    EXPECT_EQ(a.Warnings, std::vector<std::string>{"Edit1 overlaps"});
    const report::TFormPicture& b = run.Pictures[1];
    EXPECT_EQ(b.TestPath, "T.B");
    EXPECT_EQ(b.Png, "");
    EXPECT_EQ(b.Reference, "differs: 5 pixels");
    EXPECT_TRUE(b.ReferenceFailed);
    EXPECT_EQ(run.Pictures[2].Png, "") << "a FIFO is not read";
    EXPECT_EQ(run.Pictures[3].Png, "");
    EXPECT_EQ(run.Pictures[4].Png, "") << "a link is not followed";

    const std::string path = folder.path().toStdString() + "/";
    EXPECT_EQ(err.str(), "The picture \"" + path +
                             "T.B@96.png\" cannot be shown in the report: "
                             "it is not a PNG picture.\n"
                             "The picture \"" +
                             path +
                             "T.C@96.png\" cannot be shown in the report: "
                             "it is not a regular file.\n"
                             "The picture \"" +
                             path +
                             "T.D@96.png\" cannot be shown in the report: "
                             "No such file or directory.\n"
                             "The picture \"" +
                             path +
                             "T.E@96.png\" cannot be shown in the report: "
                             "it is a symbolic link.\n");
}

} // namespace
