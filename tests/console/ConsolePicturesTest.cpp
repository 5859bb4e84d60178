// TestProgramConsole with pictures: each form the suite closes is written at the run's
// density with its overlay, layout warnings reach the console and the JUnit report (and fail
// the tests with --layout-checks=fail), references recorded at one density compare clean
// at it, and bad picture options are one sentence and exit code 2 with nothing written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <string>

namespace {

struct TRun {
    int Code = -1;
    std::string Out;
    std::string Err;
};

TRun Start(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
          "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    static const QTemporaryDir runtimeDir;
    environment.insert("XDG_RUNTIME_DIR", runtimeDir.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(CONSOLE_PROGRAM, arguments);
    process.closeWriteChannel();
    TRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "did not end normally: " << arguments.join(' ').toStdString();
        return run;
    }
    run.Code = process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The forms the suite closes: one per constraint test, and the modal one when the density
// is not the design density.
const char* const Pictured[] = {"TestChangeConstraints", "TestScaleLabel",    "TestScaleEdit",
                                "TestScaleLabeledEdit",  "TestScaleGroupBox", "TestFuncScale"};

TEST(ConsolePictures, At96EachClosedFormIsWrittenWithItsOverlayAndWarningsReachTheReport) {
    QTemporaryDir folder;
    const QString pictures = folder.filePath("pictures");
    const QString xml = folder.filePath("report.xml");
    const TRun run = Start({"--density=96", "--pictures=" + pictures, "--xml=" + xml});
    EXPECT_EQ(run.Code, 1) << run.Out << run.Err; // TestDsgnVsRtmPPI, as without pictures
    EXPECT_EQ(run.Err, "");
    for (const char* test : Pictured) {
        const QString base = pictures + "/TTestUnitAppl." + test + "@96";
        const QImage picture(base + ".png");
        EXPECT_EQ(picture.size(), QSize(416, 246)) << test; // 520 × 308 designed at 120
        EXPECT_EQ(QImage(base + ".overlay.png").size(), picture.size()) << test;
    }
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), 12);
    EXPECT_TRUE(Contains(run.Out, "WARN  TTestUnitAppl.TestScaleEdit: TtestForm.Edit1 at 96 ppi: "
                                  "size outside its constraints: width 269 px above its maximum "
                                  "120 px\n"))
        << run.Out;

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
            EXPECT_TRUE(reader.readElementText().startsWith("WARN  TTestUnitAppl."));
        } else if (reader.name() == u"property" &&
                   reader.attributes().value("name") == u"layout-warning") {
            ++warnings;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_GE(systemOuts, 4);
    EXPECT_GE(warnings, systemOuts);
}

TEST(ConsolePictures, LayoutChecksFailMakesEachWarningAFailure) {
    const TRun run = Start({"--density=96", "--layout-checks=fail", "--brief"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(Contains(run.Out, "FAIL  TTestUnitAppl.TestScaleEdit")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "TestFramework::ETestFailure: Layout: TtestForm.Edit1 at 96 "
                                  "ppi: size outside its constraints"))
        << run.Out;
}

TEST(ConsolePictures, ReferencesRecordedAtADensityCompareCleanAtItAndAreMissingAtAnother) {
    QTemporaryDir folder;
    const QString references = folder.filePath("references");
    EXPECT_EQ(Start({"--density=120", "--pictures-record=" + references}).Code, 0);
    EXPECT_EQ(QDir(references).entryList(QDir::Files).size(), 5); // no modal form at 120
    const TRun same = Start({"--density=120", "--pictures-compare=" + references});
    EXPECT_EQ(same.Code, 0) << same.Out;
    EXPECT_FALSE(Contains(same.Out, "differs")) << same.Out;

    const TRun other = Start({"--density=144", "--pictures-compare=" + references, "--brief"});
    EXPECT_EQ(other.Code, 1); // TestDsgnVsRtmPPI only
    EXPECT_TRUE(Contains(other.Out, "NOTE  TTestUnitAppl.TestScaleEdit: TtestForm has no "
                                    "reference picture at 144 ppi: "))
        << other.Out;
    const TRun strict = Start({"--density=144", "--pictures-compare=" + references,
                               "--pictures-compare-strict", "--brief"});
    EXPECT_TRUE(Contains(strict.Out, "FAILED: 8 tests, 1 passed, 7 failures")) << strict.Out;
}

TEST(ConsolePictures, BadPictureOptionsAreOneSentenceAndExitCode2WithNothingWritten) {
    QTemporaryDir folder;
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
        EXPECT_EQ(run.Code, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_TRUE(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
