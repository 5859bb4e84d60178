#pragma once

// Pictures of the forms a run's tests close, as a listener of the run: each form a test
// closes (the modal form the moment it is closed, the constraint tests' form in their
// cleanup) is pictured at the run's density, checked for layout problems, written, recorded
// as a reference or compared with one, and kept for the HTML report.

#include "platform/pictures/LayoutChecks.h"
#include "platform/report/ReportModel.h"
#include "platform/testing/JUnitReport.h"
#include "platform/testing/OutcomeRecord.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/Forms.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace pictures {

struct TCaptureSettings {
    std::string Folder;            // <Test>@<density>.png and .overlay.png (and .diff.png) here
    std::string RecordFolder;      // references written here
    std::string CompareFolder;     // references read from here
    bool CompareStrict = false;    // a missing reference fails the test
    double TolerancePercent = 0.1; // share of pixels that may differ from the reference
    bool CheckLayout = true;
    bool LayoutFails = false; // each layout warning fails its test
    bool KeepForReport = false;
    // Told of each picture written to Folder (and, with no Folder, of each form checked
    // that has warnings), once its test's time was taken: the event report (--events), for a
    // parent that builds the report of several densities. Null for none.
    TestFramework::IPictureListener* Listener = nullptr;
};

// Makes the folders to write, checks the folder to read. Raises sys::Exception with one
// sentence naming the folder and the reason.
void PrepareFolders(const TCaptureSettings& settings);

// A test path as a file name: anything but letters, digits, '.', '-' and '_' becomes '_',
// and a name so changed ends in "-" and 8 hex digits of the path's hash, so that two paths
// never share a file.
std::string FileNameOf(std::string_view path);

class TFormCapture : public TestFramework::ITestListener {
public:
    // Takes the application object's form-closing hook until destroyed. Failures of its
    // own (a picture unlike its reference, layout warnings with LayoutFails) are recorded
    // into `result` while the test runs; the time it takes is left out of the test's.
    TFormCapture(TCaptureSettings settings, TestFramework::TTestResult& result, std::ostream& out,
                 std::ostream& err);
    ~TFormCapture() override;
    TFormCapture(const TFormCapture&) = delete;
    TFormCapture& operator=(const TFormCapture&) = delete;

    // Inline and a store or a test each: a run of 100,000 tests that close no form pays
    // for nothing more. The test's forms are forgotten when its first form closes.
    void StartTest(const TestFramework::ITest& test) override {
        current_ = &test;
        ++started_;
    }
    // Encodes and writes the test's pictures, after its time was taken.
    void TestFinished(const TestFramework::TTestRecord&) override {
        if (!pending_.empty()) {
            KeepPending();
        }
    }
    void EndTest(const TestFramework::ITest&) override { current_ = nullptr; }
    // Between tests it works only after a test that closed a form, and then restarts the
    // result's clock: a run of tests that close none reads the clock once per boundary.
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override {
        return TestFramework::AllTestEvents & ~TestFramework::AddSuccessEvent;
    }

    // Pictures a form for the test running now (once per form and test); outside a test it
    // does nothing.
    void FormClosing(ui::TForm& form);

    // The pictures kept for the report, in the order they were taken.
    const std::vector<TestFramework::TPictureRecord>& Pictures() const { return pictures_; }
    // The JUnit report's properties and standard output of a test.
    TestFramework::TJUnitTestNotes NotesOf(const TestFramework::TTestRecord& record) const;

private:
    void Capture(ui::TForm& form);
    void Fail(const std::string& message);
    // Whether the file was written (else the reason is said on the error stream).
    bool Write(const std::string& folder, const std::string& name, const QByteArray& png);
    void Say(const std::string& line);
    // A form pictured during the test, written once the test has ended.
    struct TPending {
        std::string Name; // <Test>@<density>
        QImage Picture;
        QImage Overlay;
        QImage Diff;
        TestFramework::TPictureRecord Shot;
    };
    void KeepPending();
    void Keep(TPending& pending);
    QByteArray Encoded(const QImage& picture);
    void Compare(const QImage& picture, const std::string& form, const std::string& name,
                 int density, TestFramework::TPictureRecord& shot, TPending& pending);

    TCaptureSettings settings_;
    TestFramework::TTestResult& result_;
    std::ostream& out_;
    std::ostream& err_;
    const TestFramework::ITest* current_ = nullptr;
    // Tests started, and the one the forms seen and the path below are of.
    std::uint64_t started_ = 0;
    std::uint64_t seenIn_ = 0;
    std::string currentPath_;
    std::set<const ui::TForm*> seen_;
    std::vector<TPending> pending_;
    std::vector<TestFramework::TPictureRecord> pictures_;
    std::map<const TestFramework::ITest*, TestFramework::TJUnitTestNotes> notes_;
    std::vector<std::pair<QImage, QByteArray>> encoded_; // the last pictures encoded
};

} // namespace pictures
