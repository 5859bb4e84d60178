// The pictures of a run at several densities read back for its HTML report, as the parent
// reads what its children wrote: each picture read with its size from its header into its
// test's record, and a picture that cannot be read said in one sentence naming it and why,
// shown as none.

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
using namespace TestFramework;

TPictureRecord Picture(std::string file, std::string overlay = {}) {
    TPictureRecord picture;
    picture.Form = "TtestForm";
    picture.PictureFile = std::move(file);
    picture.OverlayFile = std::move(overlay);
    return picture;
}

// The first bytes of a PNG of the given size: all that the report reads of it.
std::string PngHeader(unsigned char width, unsigned char height) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0", 19) + static_cast<char>(width) +
           std::string("\0\0\0", 3) + static_cast<char>(height) + std::string("\x08\x06\0\0\0", 5);
}

void Write(const QTemporaryDir& folder, const char* name, const std::string& bytes) {
    std::ofstream(folder.filePath(name).toStdString(), std::ios::binary) << bytes;
}

TEST(DensityHtml, EachPictureReadIntoItsTestOrSaidWhyNot) {
    QTemporaryDir folder;
    Write(folder, "T.A@96.png", PngHeader(200, 100));
    Write(folder, "T.A@96.overlay.png", PngHeader(200, 101));
    Write(folder, "T.B@96.png", "GIF89a, not a PNG at all");
    ASSERT_EQ(::mkfifo(folder.filePath("T.C@96.png").toLocal8Bit().constData(), 0600), 0);
    // A link planted in a shared folder must not bring another picture into the report.
    ASSERT_EQ(::symlink(folder.filePath("T.A@96.png").toLocal8Bit().constData(),
                        folder.filePath("T.E@96.png").toLocal8Bit().constData()),
              0);

    std::vector<TRunRecord> runs(1);
    runs[0].Density = 96;
    runs[0].Tests.resize(3);
    runs[0].Tests[0].Pictures = {Picture("T.A@96.png", "T.A@96.overlay.png")};
    runs[0].Tests[1].Pictures = {Picture("T.B@96.png")};
    runs[0].Tests[2].Pictures = {Picture("T.C@96.png"), Picture("T.D@96.png"),
                                 Picture("T.E@96.png")};
    std::ostringstream err;
    ReadDensityPictures(runs, folder.path().toStdString(), err);

    const TPictureRecord& a = runs[0].Tests[0].Pictures[0];
    EXPECT_EQ(a.Png, PngHeader(200, 100));
    EXPECT_EQ(a.OverlayPng, PngHeader(200, 101));
    EXPECT_EQ(a.DiffPng, "") << "no file named";
    EXPECT_EQ(a.Width, 200);
    EXPECT_EQ(a.Height, 100);
    EXPECT_EQ(runs[0].Tests[1].Pictures[0].Png, "") << "not a PNG";
    EXPECT_EQ(runs[0].Tests[1].Pictures[0].Width, 0);
    const std::vector<TPictureRecord>& c = runs[0].Tests[2].Pictures;
    EXPECT_EQ(c[0].Png, "") << "a FIFO is not read";
    EXPECT_EQ(c[1].Png, "");
    EXPECT_EQ(c[2].Png, "") << "a link is not followed";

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
