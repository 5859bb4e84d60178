// TestProgramConsole with pictures: each form the suite closes is written at the run's
// density with its overlay, layout warnings reach the console and the JUnit report (what
// --layout-checks=fail fails: LayoutChecksProgramTest), references recorded at one density
// compare clean at it, and bad picture options are one sentence and exit code 2 with
// nothing written.

#include "../common/PngHeader.h"
#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdint>
#include <string>

namespace {

using TRun = TConsoleRun;

// The forms the suite closes: one per constraint test, and the modal one when the density
// is not the design density.
const char* const Pictured[] = {"TestChangeConstraints", "TestScaleLabel",    "TestScaleEdit",
                                "TestScaleLabeledEdit",  "TestScaleGroupBox", "TestFuncScale"};

TEST(ConsolePictures, At96EachClosedFormIsWrittenWithItsOverlayAndWarningsReachTheReport) {
    QTemporaryDir folder;
    const QString pictures = folder.filePath("pictures");
    const QString xml = folder.filePath("report.xml");
    const TRun run = Start({"--density=96", "--pictures=" + pictures, "--xml=" + xml});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err; // TestDsgnVsRtmPPI, as without pictures
    EXPECT_EQ(run.err, "");
    for (const char* test : Pictured) {
        const QString base = pictures + "/TTestUnitAppl." + test + "@96";
        const QImage picture(base + ".png");
        EXPECT_EQ(picture.size(), QSize(416, 246)) << test; // 520 × 308 designed at 120
        EXPECT_EQ(QImage(base + ".overlay.png").size(), picture.size()) << test;
    }
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), 12);
    // Label1, grown to its minimum width of 120, covers the left of Edit1 at 96.
    const std::string warning = "WARN  TTestUnitAppl.TestScaleLabel: TtestForm.Label1 at 96 ppi: "
                                "overlaps a sibling: overlaps Edit1 by 24 × 24 px at (109, 35)";
    EXPECT_TRUE(Contains(run.out, warning + "\n")) << run.out;

    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(file.readAll());
    int systemOuts = 0;
    int warnings = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == u"system-out") {
            ++systemOuts;
            EXPECT_EQ(reader.readElementText().toStdString(), warning + "\n");
        } else if (reader.name() == u"property" &&
                   reader.attributes().value("name") == u"layout-warning") {
            ++warnings;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(systemOuts, 1);
    EXPECT_EQ(warnings, 1);
}

TEST(ConsolePictures, ReferencesRecordedAtADensityCompareCleanAtItAndAreMissingAtAnother) {
    QTemporaryDir folder;
    const QString references = folder.filePath("references");
    EXPECT_EQ(Start({"--density=120", "--pictures-record=" + references}).exitCode, 0);
    EXPECT_EQ(QDir(references).entryList(QDir::Files).size(), 5); // no modal form at 120
    const TRun same = Start({"--density=120", "--pictures-compare=" + references});
    EXPECT_EQ(same.exitCode, 0) << same.out;
    EXPECT_FALSE(Contains(same.out, "differs")) << same.out;
    // The same pictures differ in no pixel: clean even with no tolerance at all.
    const TRun exact =
        Start({"--density=120", "--pictures-compare=" + references, "--pictures-tolerance=0"});
    EXPECT_EQ(exact.exitCode, 0) << exact.out;
    EXPECT_FALSE(Contains(exact.out, "differs")) << exact.out;

    const TRun other = Start({"--density=144", "--pictures-compare=" + references, "--brief"});
    EXPECT_EQ(other.exitCode, 1); // TestDsgnVsRtmPPI only
    EXPECT_TRUE(Contains(other.out, "NOTE  TTestUnitAppl.TestScaleEdit: TtestForm has no "
                                    "reference picture at 144 ppi: "))
        << other.out;
    const TRun strict = Start({"--density=144", "--pictures-compare=" + references,
                               "--pictures-compare-strict", "--brief"});
    EXPECT_TRUE(Contains(strict.out, "FAILED: 8 tests, 1 passed, 7 failures")) << strict.out;
}

// A reference cut short and one as large as 40000 × 40000 px each fail their test with
// their cause in one sentence, and nothing else is said: no Qt or libpng line.
TEST(ConsolePictures, AReferenceCutShortOrTooLargeFailsItsTestWithItsCauseAlone) {
    QTemporaryDir folder;
    const QString references = folder.filePath("references");
    ASSERT_EQ(Start({"--density=96", "--pictures-record=" + references}).exitCode, 1);
    const QString cut = references + "/TTestUnitAppl.TestScaleEdit@96.png";
    const QString large = references + "/TTestUnitAppl.TestScaleLabel@96.png";
    qint64 cutSize = 0;
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        cutSize = file.size() - 12; // without the chunk that ends the file
        ASSERT_TRUE(file.resize(cutSize));
    }
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        ASSERT_GT(whole.size(), 33);
        const QByteArray png = TestPng::WithStatedSize(whole, 40000, 40000);
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(png), png.size());
    }
    const TRun run = Start({"--density=96", "--brief", "--pictures-compare=" + references});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(run.out, "The reference " + cut.toStdString() +
                                      " is cut short: it ends after " + std::to_string(cutSize) +
                                      " bytes, before the chunk that ends a PNG file.\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "The reference " + large.toStdString() +
                                      " is 40000 × 40000 px, 6104 MiB decoded: larger than any "
                                      "picture of a form this program takes (256 MiB at most).\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "FAILED: 8 tests, 5 passed, 3 failures")) << run.out;
}

TEST(ConsolePictures, BadPictureOptionsAreOneSentenceAndExitCode2WithNothingWritten) {
    QTemporaryDir folder;
    // Several cases clash with the file system: the HTML path is an existing folder, and
    // /proc/version is a file, so no folder can be made below it.
    const QStringList cases[] = {
        {"--pictures-compare=" + folder.filePath("missing")},
        {"--pictures-compare-strict"},
        {"--pictures-tolerance=lots"},
        {"--layout-checks=sometimes"},
        {"--html=" + folder.path()},
        {"--pictures=/proc/version/pictures"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const TRun run = Start(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Hidden entries are counted too, so a leftover temporary file with a leading dot would be
        // seen.
        EXPECT_TRUE(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
