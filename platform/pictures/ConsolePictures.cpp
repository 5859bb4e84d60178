/*
 * Carries the console options through a run that pictures forms. The constructor fills the
 * settings and, when pictures are enabled, claims the report file and the folders; Extras then
 * returns callbacks that work on this object's members. Started creates the capture and, if a
 * report is wanted, the reporter; the reporter turns the captured pictures into HTML text when the
 * run ends, and WriteOutputs commits that text. OutputFailed is meaningful only after that.
 */
#include "platform/pictures/ConsolePictures.h"

#include "platform/console/EventReport.h"
#include "platform/pictures/PinnedLook.h"
#include "platform/report/HtmlReport.h"
#include "platform/ui/Screen.h"

#include <filesystem>

namespace pictures {

using namespace TestFramework;
using TextTestRunner::TOptions;

namespace {

// A folder option naming something that is there and is no folder (a file, a device) is
// said as such, not as the file the folder's check could not make inside it.
void NeedNoOtherFile(const std::string& folder, const char* what, const char* mend) {
    // With an error code, status does not throw: a missing folder counts as not existing and
    // passes here, leaving PrepareFolders to make it or refuse it.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!folder.empty() && std::filesystem::exists(status) &&
        !std::filesystem::is_directory(status)) {
        throw sys::Exception("The " + std::string(what) + " folder \"" + folder +
                             "\" is not a folder; " + mend + ".");
    }
}

} // namespace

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
        html_ = std::make_unique<sys::TOutputFile>(options.HtmlPath);
    }
    NeedNoOtherFile(settings_.Folder, "pictures", "name a folder, which is made when missing");
    NeedNoOtherFile(settings_.RecordFolder, "reference pictures",
                    "name a folder, which is made when missing");
    NeedNoOtherFile(settings_.CompareFolder, "reference pictures",
                    "name the folder the references were recorded into");
    // Comes after all three checks, so that a wrong path among them is reported before any folder
    // is made.
    PrepareFolders(settings_);
}

// Members are destroyed in reverse order of declaration, so the capture goes before
// pictureEvents_, which its settings may point to.
TConsolePictures::~TConsolePictures() = default;

TextTestRunner::TRunExtras TConsolePictures::Extras(std::ostream& out, std::ostream& err,
                                                    std::ostream* events) {
    if (!enabled_) {
        return {};
    }
    // Must be set before Started runs, because the capture takes its own copy of the settings
    // there.
    if (events) {
        // The event report is told of each picture, as one listener of the run's pictures.
        settings_.Listener = &pictureEvents_.emplace(*events);
    }
    if (const std::string problem = PinPictureLook(); !problem.empty()) {
        err << problem << '\n';
    }
    TextTestRunner::TRunExtras extras;
    // The result is given pointers to listeners held in this object's optionals, and both streams
    // are captured by reference, so all of them must last through the run.
    extras.Started = [this, &out, &err](TTestResult& result) {
        result.AddListener(&capture_.emplace(settings_, result, out, err));
        if (html_) {
            result.AddListener(&reporter_.emplace(*this, err));
        }
    };
    extras.WriteOutputs = [this, &err] {
        WriteHtml(err);
    };
    extras.OutputFailed = [this] {
        return htmlFailed_;
    };
    // Empty notes are returned when the run never started and there is no capture to ask.
    extras.Notes = [this](const TTestRecord& record) {
        return capture_ ? capture_->NotesOf(record) : TJUnitTestNotes{};
    };
    return extras;
}

void TConsolePictures::THtmlReporter::StartRun(const ITest& test, int /*testCount*/) {
    runName_ = test.Name();
}

void TConsolePictures::THtmlReporter::EndRun(const TTestResult& result) {
    // A density of 0 stands for no screen. The capture exists here, since Started creates it
    // before the reporter.
    TRunRecord run = RunRecordOf(result, ui::Screen ? ui::Screen->PixelsPerInch() : 0, runName_);
    AddPictures(run, owner_.capture_->Pictures());
    owner_.htmlText_ = report::HtmlReport(std::span(&run, 1), runName_);
}

void TConsolePictures::WriteHtml(std::ostream& err) {
    if (!html_ || !htmlText_) {
        return;
    }
    try {
        html_->Commit(*htmlText_);
    } catch (const sys::Exception& problem) {
        err << problem.what() << '\n';
        htmlFailed_ = true;
    }
    // Dropped whether or not the commit worked, so a second call writes nothing.
    htmlText_.reset();
}

} // namespace pictures
