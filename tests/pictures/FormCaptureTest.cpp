// Pictures taken during a run: the form a test closes is pictured once, written under the
// test's path and the density, checked, recorded and compared; a difference beyond the
// tolerance, a missing reference in strict mode, a broken reference and (when asked) a
// layout warning each fail the test that closed the form.

#include "platform/pictures/FormCapture.h"
#include "../common/PngHeader.h"
#include "Fixture.h"
#include "platform/console/EventReport.h"
#include "platform/pictures/FormPicture.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace TestFramework;

std::string body; // the layout of the form the test closes, and its size
int bodyWidth = 300;
int bodyHeight = 200;

class TPictureCase : public TTestCase {
public:
    void TestClosesForm() {
        auto form = picturetest::MakeForm(body, bodyWidth, bodyHeight);
        form->Close();
        form->Close(); // a second close is not a second picture
    }
    PUBLISHED_TESTS(TPictureCase, TTestCase, TestClosesForm)
};

// One edit well inside the 300 × 200 form, so no layout warning arises. The caption 'one' is
// searched for and replaced by the comparison test, so it must stay in the text.
const char* const Fits = "  object Edit1: TEdit\n    Left = 10\n    Top = 10\n    Width = 100\n"
                         "    Height = 24\n    Text = 'one'\n  end\n";
// Edit1 covers x from 10 up to 110 and Edit2 starts at 100 on the same row, so they share 110 -
// 100 = 10 px across the full 24 px of height. The expected warnings quote these numbers.
const char* const Overlapping =
    "  object Edit1: TEdit\n    Left = 10\n    Top = 10\n    Width = 100\n    Height = 24\n"
    "  end\n  object Edit2: TEdit\n    Left = 100\n    Top = 10\n    Width = 100\n"
    "    Height = 24\n  end\n";

// Copies of what a run produced, since the result, the streams and the capture are all local to
// the helper and gone when it returns.
struct TRun {
    std::vector<TTestFailure> Failures;
    std::string Out;
    std::string Err;
    TJUnitTestNotes Notes;
};

class FormCapture : public ::testing::Test {
protected:
    void TearDown() override {
        bodyWidth = 300;
        bodyHeight = 200;
    }
    TRun Run(const std::string& layout, const pictures::TCaptureSettings& settings) {
        body = layout;
        auto root = std::make_shared<TTestSuite>("root");
        root->AddTest(TestSuiteOf<TPictureCase>());
        TTestResult result;
        std::ostringstream out;
        std::ostringstream err;
        TRun run;
        {
            pictures::TFormCapture capture(settings, result, out, err);
            result.AddListener(&capture);
            root->Run(result);
            run.Notes = capture.NotesOf(result.Records()[0]);
        }
        run.Failures.assign(result.Failures().begin(), result.Failures().end());
        run.Out = out.str();
        run.Err = err.str();
        EXPECT_EQ(result.ErrorCount(), 0);
        return run;
    }
    std::string File(const std::string& folder, const std::string& suffix = ".png") const {
        return folder + "/TPictureCase.TestClosesForm@" + std::to_string(density_) + suffix;
    }

    // Made anew for each test and deleted with it, so references recorded by one test are not seen
    // by another.
    QTemporaryDir dir_;
    // Taken from the screen instead of being fixed, so the expected names and messages hold at
    // whatever density the tests run. The forms are not scaled, so their pixel sizes stay the
    // same.
    int density_ = ui::Screen->PixelsPerInch();
};

TEST_F(FormCapture, WritesThePictureAndItsOverlayUnderTheTestsPathAndDensity) {
    pictures::TCaptureSettings settings;
    settings.Folder = dir_.path().toStdString();
    const TRun run = Run(Fits, settings);
    EXPECT_TRUE(run.Failures.empty());
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(QImage(QString::fromStdString(File(settings.Folder))).size(), QSize(300, 200));
    EXPECT_EQ(QImage(QString::fromStdString(File(settings.Folder, ".overlay.png"))).size(),
              QSize(300, 200));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2); // one form, pictured once
}

TEST_F(FormCapture, LayoutWarningsAreSaidAndNotedOrFailTheTest) {
    // No folder is set, which shows that the layout is checked even when no picture is written.
    pictures::TCaptureSettings settings;
    const TRun warned = Run(Overlapping, settings);
    EXPECT_TRUE(warned.Failures.empty());
    const std::string line =
        "WARN  TPictureCase.TestClosesForm: TFixtureForm.Edit1 at " + std::to_string(density_) +
        " ppi: overlaps a sibling: overlaps Edit2 by 10 × 24 px at (100, 10)\n";
    EXPECT_EQ(warned.Out, line);
    EXPECT_EQ(warned.Notes.SystemOut, line);
    ASSERT_EQ(warned.Notes.Properties.size(), 1u);
    EXPECT_EQ(warned.Notes.Properties[0].first, "layout-warning");

    settings.LayoutFails = true;
    const TRun failed = Run(Overlapping, settings);
    ASSERT_EQ(failed.Failures.size(), 1u);
    const std::string prefix = "WARN  TPictureCase.TestClosesForm: ";
    // Cuts the prefix from the front and the line break from the end, hence the extra 1, leaving
    // the bare sentence that the failure repeats after "Layout: ".
    EXPECT_EQ(failed.Failures[0].Message,
              "Layout: " + line.substr(prefix.size(), line.size() - prefix.size() - 1));
    EXPECT_EQ(failed.Failures[0].TestName, "TestClosesForm");
}

// A child of a run at several densities tells its parent each picture it wrote, by name in
// its folder, with the form's warnings and what its reference comparison found: the capture
// tells its listener, the event writer, which writes the lines.
TEST_F(FormCapture, WithAnEventStreamEachWrittenPictureIsToldThere) {
    pictures::TCaptureSettings settings;
    settings.Folder = dir_.path().toStdString() + "/pictures";
    settings.CompareFolder = dir_.path().toStdString();
    pictures::PrepareFolders(settings);
    std::ostringstream events;
    struct TTold : TestFramework::IPictureListener {
        explicit TTold(std::ostream& out)
            : Writer(out) {}
        TextTestRunner::TPictureEventWriter Writer;
        std::vector<std::string> Tests;
        void PictureTaken(const TestFramework::TPictureRecord& picture) override {
            Tests.push_back(picture.TestPath);
            Writer.PictureTaken(picture);
        }
    } told(events);
    settings.Listener = &told;
    const TRun run = Run(Overlapping, settings);
    EXPECT_EQ(told.Tests, std::vector<std::string>{"TPictureCase.TestClosesForm"});
    const std::string at = std::to_string(density_);
    const std::string name = "TPictureCase.TestClosesForm@" + at;
    EXPECT_EQ(events.str(), "picture\tTFixtureForm\t" + name + ".png\t" + name +
                                ".overlay.png\t\n"
                                "warning\tTFixtureForm.Edit1 at " +
                                at +
                                " ppi: overlaps a sibling: overlaps Edit2 by "
                                "10 × 24 px at (100, 10)\n"
                                "reference\tmissing\tTFixtureForm has no reference picture at " +
                                at + " ppi: " + File(settings.CompareFolder) + "\n");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(File(settings.Folder))));
}

// A form's files are written together: one that cannot be (a folder holds the overlay's
// name) is one line on the error stream and no file in the picture's record, while the
// others are written and told; the picture recorded as its reference in the same folder
// is the one file, written once.
TEST_F(FormCapture, AFileThatCannotBeWrittenIsOneLineAndTheFormsOtherFilesAreWritten) {
    pictures::TCaptureSettings settings;
    settings.Folder = dir_.path().toStdString();
    settings.RecordFolder = settings.Folder;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(File(settings.Folder, ".overlay.png"))));
    struct TTold : TestFramework::IPictureListener {
        std::vector<TestFramework::TPictureRecord> Pictures;
        void PictureTaken(const TestFramework::TPictureRecord& picture) override {
            Pictures.push_back(picture);
        }
    } told;
    settings.Listener = &told;
    const TRun run = Run(Fits, settings);
    EXPECT_TRUE(run.Failures.empty());
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_NE(run.Err.find(File(settings.Folder, ".overlay.png")), std::string::npos) << run.Err;
    EXPECT_EQ(QImage(QString::fromStdString(File(settings.Folder))).size(), QSize(300, 200));
    ASSERT_EQ(told.Pictures.size(), 1u);
    const TestFramework::TPictureRecord& picture = told.Pictures[0];
    EXPECT_EQ(picture.PictureFile,
              "TPictureCase.TestClosesForm@" + std::to_string(density_) + ".png");
    EXPECT_EQ(picture.OverlayFile, "");
    EXPECT_EQ(picture.Verdict, TestFramework::TReferenceVerdict::Recorded);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FormCapture, AReferenceRecordedComparesCleanAndAChangeFailsWithTheCount) {
    pictures::TCaptureSettings record;
    record.RecordFolder = dir_.path().toStdString();
    ASSERT_TRUE(Run(Fits, record).Failures.empty());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(File(record.RecordFolder))));

    pictures::TCaptureSettings compare;
    compare.CompareFolder = record.RecordFolder;
    // New pictures go to a subfolder so that they do not overwrite the reference recorded under
    // the same name.
    compare.Folder = dir_.path().toStdString() + "/new";
    pictures::PrepareFolders(compare);
    EXPECT_TRUE(Run(Fits, compare).Failures.empty());

    std::string changed = Fits;
    changed.replace(changed.find("'one'"), 5, "'something else'");
    const TRun run = Run(changed, compare);
    ASSERT_EQ(run.Failures.size(), 1u);
    const std::string& message = run.Failures[0].Message;
    const std::string start =
        "TFixtureForm differs from its reference at " + std::to_string(density_) + " ppi: ";
    EXPECT_TRUE(message.starts_with(start)) << message;
    EXPECT_TRUE(message.ends_with(" %)")) << message;
    // The count directly follows the start of the message, and stol stops at the first character
    // that is not a digit.
    const long pixels = std::stol(message.substr(start.size()));
    EXPECT_GT(pixels, 20);
    // The limit is 6000 of the 60000 pixels: a changed caption must show, but must not count as a
    // change of the whole form.
    EXPECT_LT(pixels, 300 * 200 / 10);
    // The failure comes from the capture and not from a check in the test's source, so it has no
    // file and line to give.
    EXPECT_FALSE(run.Failures[0].HasLocation());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(File(compare.Folder, ".diff.png"))));

    // Beyond what differs, the same change passes.
    compare.TolerancePercent = 100.0 * double(pixels) / (300 * 200) + 0.01;
    // With 600 differing pixels, for example, the tolerance is 100 × 600 / 60000 + 0.01 = 1.01 %.
    // The added 0.01 is worth 6 pixels and keeps rounding from failing a change that exactly meets
    // the limit.
    EXPECT_TRUE(Run(changed, compare).Failures.empty());
}

TEST_F(FormCapture, AMissingReferenceIsReportedAndFailsOnlyWhenStrict) {
    pictures::TCaptureSettings compare;
    // The folder exists but is empty, so what is missing is the reference itself and not the
    // folder, which is a different error.
    compare.CompareFolder = dir_.path().toStdString();
    const TRun lenient = Run(Fits, compare);
    EXPECT_TRUE(lenient.Failures.empty());
    EXPECT_NE(lenient.Out.find("NOTE  TPictureCase.TestClosesForm: TFixtureForm has no reference "
                               "picture at " +
                               std::to_string(density_) + " ppi: " + File(compare.CompareFolder)),
              std::string::npos)
        << lenient.Out;

    compare.CompareStrict = true;
    const TRun strict = Run(Fits, compare);
    ASSERT_EQ(strict.Failures.size(), 1u);
    EXPECT_NE(strict.Failures[0].Message.find("has no reference picture"), std::string::npos);
}

// Qt's own messages while it lives (libpng's come through Qt's too).
class TQtMessages {
public:
    TQtMessages() {
        Messages().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                Messages().push_back(text.toStdString());
            });
    }
    ~TQtMessages() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    QtMessageHandler previous_;
};

QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A reference that cannot be used fails its test with the real cause, in one sentence, and
// neither Qt nor libpng says anything beside it.
TEST_F(FormCapture, AReferenceThatCannotBeUsedFailsWithItsCause) {
    pictures::TCaptureSettings record;
    record.RecordFolder = dir_.path().toStdString();
    ASSERT_TRUE(Run(Fits, record).Failures.empty());
    const std::string reference = File(record.RecordFolder);
    const QByteArray whole = ReadAll(reference);
    ASSERT_GT(whole.size(), 100);
    const auto sized = [&](std::uint32_t width, std::uint32_t height) {
        return TestPng::WithStatedSize(whole, width, height);
    };
    const std::string size = std::to_string(whole.size());
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string cause;
    };
    const Case cases[] = {
        {"not a PNG", "not a picture", "is not a PNG file: it does not begin as one"},
        {"cut within the signature", whole.left(5),
         "is cut short: it ends after 5 bytes, within the signature of a PNG file"},
        {"cut within its picture data", whole.left(whole.size() - 20),
         "is cut short: it ends after " + std::to_string(whole.size() - 20) +
             " bytes, in the middle of its IDAT chunk"},
        {"cut before its last chunk", whole.left(whole.size() - 12),
         "is cut short: it ends after " + std::to_string(whole.size() - 12) +
             " bytes, before the chunk that ends a PNG file"},
        {"40000 × 40000 px", sized(40000, 40000),
         "is 40000 × 40000 px, 6104 MiB decoded: larger than any picture of a form this "
         "program takes (256 MiB at most)"},
        {"2147483647 × 2147483647 px", sized(INT32_MAX, INT32_MAX),
         "is 2147483647 × 2147483647 px, 17592186028033 MiB decoded: larger than any picture "
         "of a form this program takes (256 MiB at most)"},
        {"0 px wide", sized(0, 200),
         "is not a PNG picture: its header gives it 0 × 200 px, which PNG does not allow"},
        {"2^31 px high", sized(300, 0x80000000u),
         "is not a PNG picture: its header gives it 300 × 2147483648 px, which PNG does not "
         "allow"},
    };
    pictures::TCaptureSettings compare;
    compare.CompareFolder = record.RecordFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(reference, c.bytes);
        const TQtMessages qt;
        const TRun run = Run(Fits, compare);
        ASSERT_EQ(run.Failures.size(), 1u);
        EXPECT_EQ(run.Failures[0].Message, "The reference " + reference + " " + c.cause + ".");
        EXPECT_EQ(TQtMessages::Messages(), std::vector<std::string>());
        EXPECT_EQ(run.Err, "");
    }
}

// The largest picture the program takes of its own form, at 2400 ppi, is beyond Qt's reading
// limit for the whole process; it is read back as a reference all the same, and the limit
// stays as it was for every other reader.
TEST_F(FormCapture, AReferenceAsLargeAsThePicturesAt2400ReadsBackAndMatches) {
    // The test form is designed at 120 ppi, 520 × 308 px.
    bodyWidth = 520 * 2400 / 120;
    bodyHeight = 308 * 2400 / 120;
    const int processLimit = QImageReader::allocationLimit();
    ASSERT_GT(qint64{bodyWidth} * bodyHeight * 4, qint64{processLimit} << 20)
        << "a picture Qt would read anyway shows nothing";
    pictures::TCaptureSettings record;
    record.RecordFolder = dir_.path().toStdString();
    ASSERT_TRUE(Run(Fits, record).Failures.empty());

    pictures::TCaptureSettings compare;
    compare.CompareFolder = record.RecordFolder;
    compare.CompareStrict = true;
    const TRun run = Run(Fits, compare);
    for (const TTestFailure& failure : run.Failures) {
        ADD_FAILURE() << failure.Message;
    }
    EXPECT_EQ(QImageReader::allocationLimit(), processLimit);

    const pictures::TDecodedPng read =
        pictures::DecodePng(ReadAll(File(record.RecordFolder)).toStdString());
    EXPECT_EQ(read.Problem, "");
    EXPECT_EQ(read.Picture.size(), QSize(bodyWidth, bodyHeight));
}

TEST_F(FormCapture, AReferenceOfAnotherSizeFailsNamingBothSizesAndTheFile) {
    pictures::TCaptureSettings compare;
    compare.CompareFolder = dir_.path().toStdString();
    const std::string reference = File(compare.CompareFolder);
    QImage other(120, 80, QImage::Format_RGB32);
    other.fill(Qt::white);
    ASSERT_TRUE(other.save(QString::fromStdString(reference), "png"));
    const TRun sized = Run(Fits, compare);
    ASSERT_EQ(sized.Failures.size(), 1u);
    EXPECT_EQ(sized.Failures[0].Message,
              "TFixtureForm differs from its reference at " + std::to_string(density_) +
                  " ppi: 300 × 200 px against 120 × 80 px (" + reference + ")");
}

// The order matters: the first test leaves a picture to be handled before the second starts, while
// nothing lies between the second and the third.
class TSometimesPictured : public TTestCase {
public:
    void TestClosesForm() { picturetest::MakeForm(Fits)->Close(); }
    void TestClosesNone() {}
    void TestClosesNoneAgain() {}
    PUBLISHED_TESTS(TSometimesPictured, TTestCase, TestClosesForm, TestClosesNone,
                    TestClosesNoneAgain)
};

// Each test's end reading, as the listeners after the capture see it.
class TEndReadings : public ITestListener {
public:
    explicit TEndReadings(const TTestResult& result)
        : result_(result) {}
    void TestFinished(const TTestRecord& record) override {
        Ends.push_back(result_.LastClockRead());
        Durations.push_back(record.Duration);
    }
    // Keeps this listener from being a reason for a new clock reading between tests, on which the
    // exact equality for the third test depends.
    bool QuickBetweenTests() const override { return true; }
    // Filled together, so the same index in both lists means the same test, in run order.
    std::vector<std::chrono::steady_clock::time_point> Ends;
    std::vector<TDuration> Durations;

private:
    const TTestResult& result_;
};

// Encoding the pictures after a test is no test's time: the next test starts after it. A
// test that closed no form costs nothing between tests, so its end starts the next test.
TEST_F(FormCapture, ThePicturesWorkAfterATestIsNotTheNextTestsTime) {
    pictures::TCaptureSettings settings;
    settings.KeepForReport = true;
    TTestResult result;
    std::ostringstream out;
    std::ostringstream err;
    pictures::TFormCapture capture(settings, result, out, err);
    TEndReadings readings(result);
    result.AddListener(&capture);
    // Added after the capture, so that it reads the clock value that the capture's own work has
    // left in place.
    result.AddListener(&readings);
    const ITestSuitePtr suite = TestSuiteOf<TSometimesPictured>();
    result.Run(*suite);
    ASSERT_EQ(capture.Pictures().size(), 1u);
    ASSERT_EQ(readings.Ends.size(), 3u);
    // The span between two ends is the encoding plus the second test. With ends at 10 and 25 ms
    // and 5 ms of encoding, the duration is 10 ms, less than 15.
    EXPECT_LT(readings.Durations[1], readings.Ends[1] - readings.Ends[0])
        << "started after the encoding";
    // Exact equality is possible because one clock reading serves as both the end and the next
    // start; a second reading would normally differ.
    EXPECT_EQ(readings.Durations[2], readings.Ends[2] - readings.Ends[1])
        << "started at the last test's end";
}

// A widget that is slow to paint, as a large form is: it sleeps in its painting and adds
// the span it measured around the sleep.
class TSlowPainted : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr auto Wait = std::chrono::milliseconds(50);
    static inline TDuration Painted{};

protected:
    void paintEvent(QPaintEvent*) override {
        const auto before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(Wait);
        Painted += std::chrono::steady_clock::now() - before;
    }
};

class TSlowPicture : public TTestCase {
public:
    void TestClosesSlowForm() {
        auto form = picturetest::MakeForm(Fits);
        auto* slow = new TSlowPainted(form->Handle());
        slow->setGeometry(150, 100, 40, 40);
        slow->show(); // shown with its window, which stays hidden
        form->Close();
    }
    PUBLISHED_TESTS(TSlowPicture, TTestCase, TestClosesSlowForm)
};

// Picturing the form a test closes is done while the test runs, but its time is no part of
// the test's: the test's duration and the painting's span, measured inside the picture, add
// up to no more than the whole run, measured around it. With the picture counted as the
// test's, they would add up to the run and the painting once more. A check still fails the
// test that closed the form.
TEST_F(FormCapture, PicturingAFormIsNoPartOfItsTestsTimeButItsVerdictIs) {
    // Readings of the run's clock may lie this far outside steady_clock's around them.
    constexpr auto ClockSlack = std::chrono::microseconds(100);
    const ITestSuitePtr suite = TestSuiteOf<TSlowPicture>();
    for (const bool pictured : {false, true}) {
        SCOPED_TRACE(pictured ? "pictured" : "layout checks only");
        pictures::TCaptureSettings settings;
        settings.KeepForReport = pictured;
        settings.LayoutFails = true;
        settings.CompareFolder = pictured ? dir_.path().toStdString() : "";
        settings.CompareStrict = true;
        TTestResult result;
        std::ostringstream out;
        std::ostringstream err;
        pictures::TFormCapture capture(settings, result, out, err);
        result.AddListener(&capture);
        TSlowPainted::Painted = {};
        const auto before = std::chrono::steady_clock::now();
        result.Run(*suite);
        const TDuration whole = std::chrono::steady_clock::now() - before;
        ASSERT_EQ(result.Records().size(), 1u);
        const TDuration duration = result.Records()[0].Duration;
        if (pictured) {
            ASSERT_GE(TSlowPainted::Painted, TSlowPainted::Wait) << "the form was pictured";
            EXPECT_LE(duration + TSlowPainted::Painted, whole + ClockSlack);
            // The missing reference (strict) is the test's failure all the same.
            ASSERT_EQ(result.Failures().size(), 1u);
            EXPECT_EQ(result.Failures()[0].TestName, "TestClosesSlowForm");
            EXPECT_EQ(result.Records()[0].FailureCount, 1u);
        } else {
            EXPECT_EQ(TSlowPainted::Painted, TDuration{}) << "no picture for layout checks";
            EXPECT_TRUE(result.WasSuccessful());
        }
    }
}

TEST(PictureFolders, AMissingReferenceFolderOrAnUnmakeableFolderIsOneSentence) {
    pictures::TCaptureSettings compare;
    compare.CompareFolder = "/nonexistent/references";
    try {
        pictures::PrepareFolders(compare);
        ADD_FAILURE() << "accepted";
    } catch (const sys::Exception& problem) {
        EXPECT_STREQ(problem.what(),
                     "The reference pictures folder \"/nonexistent/references\" does not exist.");
    }
    pictures::TCaptureSettings write;
    // On Linux /proc/version is a file, so no folder can be made beneath it, whatever rights the
    // tests run with.
    write.Folder = "/proc/version/pictures";
    EXPECT_THROW(pictures::PrepareFolders(write), sys::Exception);
}

TEST(PictureFolders, TestPathsBecomePlainFileNames) {
    EXPECT_EQ(pictures::FileNameOf("TTestUnitAppl.TestScaleLabel"), "TTestUnitAppl.TestScaleLabel");
    // Each character that cannot stay becomes '_', and a '-' with eight characters is added:
    // "a_b_c_d-" is 8 long, so the name has 16.
    const std::string odd = pictures::FileNameOf("a/b c:d");
    EXPECT_TRUE(odd.starts_with("a_b_c_d-")) << odd;
    EXPECT_EQ(odd.size(), std::string("a_b_c_d-").size() + 8) << odd;
    EXPECT_EQ(odd.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-"), std::string::npos)
        << odd;
    EXPECT_TRUE(pictures::FileNameOf("..hidden").starts_with("_..hidden-"));
    // Paths that differ only where the name has '_' keep pictures of their own.
    EXPECT_NE(pictures::FileNameOf("T.a b"), pictures::FileNameOf("T.a_b"));
    EXPECT_NE(pictures::FileNameOf("T.a b"), pictures::FileNameOf("T.a:b"));
    // A reference is found again by its name in a later run, so the added characters must depend
    // on the path alone.
    EXPECT_EQ(pictures::FileNameOf("T.a b"), pictures::FileNameOf("T.a b")) << "stable";
    // The density after the one '@' of "<Test>@<density>.png" keeps the densities of a run at
    // several apart in one folder, even for a test whose own name looks like a density's.
    EXPECT_EQ(pictures::FileNameOf("T.Test@96").find('@'), std::string::npos);
}

} // namespace
