#include "platform/pictures/ConsolePictures.h"

#include "platform/pictures/PinnedLook.h"
#include "platform/report/HtmlReport.h"
#include "platform/ui/Screen.h"

namespace pictures {

using namespace TestFramework;
using TextTestRunner::TOptions;

TConsolePictures::TConsolePictures(const TOptions& options)
    : enabled_(options.PicturesForms()) {
    settings_.Folder = options.PicturesDir;
    settings_.RecordFolder = options.PicturesRecordDir;
    settings_.CompareFolder = options.PicturesCompareDir;
    settings_.CompareStrict = options.PicturesCompareStrict;
    settings_.TolerancePercent = options.PicturesTolerance;
    settings_.CheckLayout = options.ChecksLayout();
    settings_.LayoutFails = options.LayoutChecks == TOptions::TLayoutChecks::Fail;
    settings_.KeepForReport = !options.HtmlPath.empty();
    if (!enabled_) {
        return;
    }
    // The report first: it leaves nothing behind when it cannot be written.
    if (!options.HtmlPath.empty()) {
        html_ = std::make_unique<sys::TAtomicFile>(options.HtmlPath);
    }
    PrepareFolders(settings_);
}

TConsolePictures::~TConsolePictures() = default;

TextTestRunner::TRunExtras TConsolePictures::Extras(std::ostream& out, std::ostream& err) {
    if (!enabled_) {
        return {};
    }
    if (const std::string problem = PinPictureLook(); !problem.empty()) {
        err << problem << '\n';
    }
    TextTestRunner::TRunExtras extras;
    extras.Started = [this, &out, &err](TTestResult& result) {
        result.AddListener(&capture_.emplace(settings_, result, out, err));
    };
    extras.Ended = [this, &err](const TTestResult& result) {
        Ended(result, err);
    };
    extras.Notes = [this](const TTestRecord& record) {
        return capture_ ? capture_->NotesOf(record) : TJUnitTestNotes{};
    };
    return extras;
}

void TConsolePictures::Ended(const TTestResult& result, std::ostream& err) {
    if (!html_ || !capture_) {
        return;
    }
    const ITestPtr root = RegisteredTests();
    report::TDensityRun run;
    run.Density = ui::Screen ? ui::Screen->PixelsPerInch() : 0;
    run.Tests = report::RowsOf(result);
    run.Pictures = capture_->Pictures();
    try {
        html_->Commit(report::HtmlReport(std::span(&run, 1), root ? root->Name() : "tests"));
    } catch (const sys::Exception& problem) {
        err << problem.what() << '\n';
    }
}

} // namespace pictures
