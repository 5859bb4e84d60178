#include "platform/pictures/FormCapture.h"

#include "platform/pictures/FormPicture.h"
#include "platform/pictures/PictureCompare.h"
#include "platform/report/ReportModel.h"
#include "platform/system/NumberText.h"
#include "platform/system/OutputFile.h"
#include "platform/system/SmallFile.h"
#include "platform/ui/Screen.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pictures {

using namespace TestFramework;

namespace {

// The two decimals are for messages only: Compare tests the unrounded value, so 0.104 against a
// tolerance of 0.1 fails although it reads as 0.10 %.
std::string Percent(double percent) {
    return sys::FixedText(percent, 2) + " %";
}

std::string Join(const std::string& folder, const std::string& file) {
    return (std::filesystem::path(folder) / file).string();
}

void NeedFolder(const std::string& folder, bool create, const char* what) {
    std::error_code error;
    if (create) {
        // Checked first, creating nothing: an unwritable folder, or one behind another user's
        // link in a shared folder, is found before the run and before any folder is made.
        const sys::TOutputFile probe(Join(folder, ".write-check"));
        std::filesystem::create_directories(folder, error);
    }
    if (!std::filesystem::is_directory(folder, error)) {
        throw sys::Exception("The " + std::string(what) + " folder \"" + folder + "\" " +
                             (create ? "cannot be made" : "does not exist") +
                             (create && error ? ": " + error.message() + "." : "."));
    }
}

} // namespace

void PrepareFolders(const TCaptureSettings& settings) {
    if (!settings.Folder.empty()) {
        NeedFolder(settings.Folder, true, "pictures");
    }
    if (!settings.RecordFolder.empty()) {
        NeedFolder(settings.RecordFolder, true, "reference pictures");
    }
    if (!settings.CompareFolder.empty()) {
        NeedFolder(settings.CompareFolder, false, "reference pictures");
    }
}

// A path made only of plain characters is returned as it is, so "TTestUnitAppl.TestScaleValue"
// keeps its name, while "a b" becomes "a_b-" and eight hex digits. Case is kept and does not count
// as a change.
std::string FileNameOf(std::string_view path) {
    std::string name(path);
    bool changed = false;
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) {
            c = '_';
            changed = true;
        }
    }
    // A leading dot would make a hidden file on Unix, and an empty name would be no file at all;
    // both get an underscore in front and, as changed names, the hash.
    if (name.empty() || name.front() == '.') {
        name.insert(0, "_");
        changed = true;
    }
    if (changed) {
        // "a b" and "a_b" must not share a picture: the path's own hash tells them apart
        // (FNV-1a, the same on every machine, so references keep their names).
        std::uint32_t hash = 2166136261u;
        for (const char c : path) {
            // Without the cast, a byte above 127 would be sign-extended where char is signed, and
            // the same path would hash differently there. The product wraps modulo 2^32, as the
            // hash requires.
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        static constexpr char Hex[] = "0123456789abcdef";
        name += '-';
        // Goes from the highest four bits to the lowest and keeps leading zeros, so the suffix is
        // eight digits long. An empty path leaves the hash at its starting value and gives
        // "_-811c9dc5".
        for (int shift = 28; shift >= 0; shift -= 4) {
            name += Hex[(hash >> shift) & 0xFu];
        }
    }
    return name;
}

TFormCapture::TFormCapture(TCaptureSettings settings, TTestResult& result, std::ostream& out,
                           std::ostream& err)
    : settings_(std::move(settings))
    , result_(result)
    , out_(out)
    , err_(err) {
    // The hook holds this object's address, so the object must stay where it is until the
    // destructor takes the hook back.
    ui::Application->SetOnFormClosing([this](ui::TForm& form) { FormClosing(form); });
}

TFormCapture::~TFormCapture() {
    // The application object may already be gone. If it is not, the hook must be cleared, or the
    // next form to close would call into a destroyed object.
    if (ui::Application) {
        ui::Application->SetOnFormClosing(nullptr);
    }
}

void TFormCapture::FormClosing(ui::TForm& form) {
    // A form closed twice (the modal form by its closer, then by its test) is pictured
    // the first time: as it was shown.
    if (!current_) {
        return;
    }
    // Rendering, checking and comparing happen now, while the form is as its test left it,
    // and what they find is the test's; their time is not (at 2400 ppi it is seconds).
    const TTestClockPause notTheTests(result_);
    if (seenIn_ != started_) {
        seenIn_ = started_;
        seen_.clear();
        currentPath_.clear(); // named when a form closes: most tests close none
    }
    if (!seen_.insert(&form).second) {
        return;
    }
    if (currentPath_.empty()) {
        currentPath_ = result_.RunningPath(*current_); // as its record will name it
    }
    try {
        Capture(form);
    } catch (const std::exception& problem) {
        err_ << "The form " << form.ClassName() << " of " << currentPath_
             << " could not be pictured: " << problem.what() << '\n';
    }
}

// Called only from Capture and Compare, while current_ is set: the line is stored under that test
// for the JUnit report as well as printed.
void TFormCapture::Say(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
    notes_[current_].SystemOut += line + '\n';
}

void TFormCapture::Fail(const std::string& message) {
    // No place: the failure is the picture's, not a line of the test's.
    const ETestFailure failure(message, sys::TSourceLocation{});
    // The listener is given the test as const, but the result records a failure against a mutable
    // one.
    result_.AddFailure(const_cast<ITest&>(*current_), failure);
}

// A failed write costs only this file: the caller carries on with the others, and no test fails
// for it.
bool TFormCapture::Write(const std::string& folder, const std::string& name,
                         const QByteArray& png) {
    const std::string path = Join(folder, name);
    try {
        sys::TOutputFile file(path);
        file.Commit(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        return true;
    } catch (const sys::Exception& problem) {
        err_ << problem.what() << '\n';
        return false;
    }
}

void TFormCapture::Capture(ui::TForm& form) {
    const int density = ui::Screen ? ui::Screen->PixelsPerInch() : 96;
    const std::string formName = form.ClassName();
    const std::size_t index = seen_.size(); // this form's number within the test, from 1
    const std::string name = FileNameOf(currentPath_) +
                             (index > 1 ? "-" + std::to_string(index) : "") + "@" +
                             std::to_string(density);
    TJUnitTestNotes& notes = notes_[current_];

    // Layout checks alone need no picture: one is made only for what keeps or compares it.
    const bool picturable = Picturable(form);
    const bool wanted = !settings_.Folder.empty() || !settings_.RecordFolder.empty() ||
                        !settings_.CompareFolder.empty() || settings_.KeepForReport;
    const QImage picture = picturable && wanted ? PictureOfForm(form) : QImage();
    TPictureRecord shot;
    shot.TestPath = currentPath_;
    shot.Form = formName;
    shot.Width = picture.width();
    shot.Height = picture.height();

    if (settings_.CheckLayout) {
        for (const TLayoutWarning& warning : CheckLayout(form, density)) {
            Say("WARN  " + currentPath_ + ": " + warning.Text());
            notes.Properties.emplace_back("layout-warning", warning.Text());
            shot.Warnings.push_back(warning.Text());
            if (settings_.LayoutFails) {
                Fail("Layout: " + warning.Text());
            }
        }
    }
    if (!settings_.Folder.empty() && !picture.isNull()) {
        notes.Properties.emplace_back("picture", Join(settings_.Folder, name + ".png"));
    }
    if (!picturable) {
        Say("NOTE  " + currentPath_ + ": " + formName + " is too large to be pictured (" +
            std::to_string(form.Width()) + " × " + std::to_string(form.Height()) + " px)");
        return;
    }
    if (picture.isNull()) {
        // Checked and not pictured (--layout-checks=warn): a parent still hears what was found.
        if (settings_.Listener && settings_.Folder.empty() && !shot.Warnings.empty()) {
            TPending& pending = pending_.emplace_back();
            pending.Name = name;
            pending.Shot = std::move(shot);
        }
        return;
    }

    // Encoding and writing wait until the test has ended, so that they do not count in
    // its time; what can fail the test (the reference) is decided now.
    TPending& pending = pending_.emplace_back();
    pending.Name = name;
    pending.Picture = picture;
    if (!settings_.Folder.empty() || settings_.KeepForReport) {
        pending.Overlay = OverlayPicture(picture, form, density);
    }
    if (!settings_.CompareFolder.empty()) {
        Compare(picture, formName, name, density, shot, pending);
    }
    pending.Shot = std::move(shot);
}

void TFormCapture::KeepPending() {
    for (TPending& pending : pending_) {
        Keep(pending);
    }
    pending_.clear();
    // Encoding and writing were no test's time: the next test starts after them.
    result_.RestartClock();
}

void TFormCapture::Keep(TPending& pending) {
    if (pending.Picture.isNull()) {
        settings_.Listener->PictureTaken(pending.Shot); // no files
        return;
    }
    const bool keep = settings_.KeepForReport;
    const std::string& name = pending.Name;
    QByteArray png;
    if (keep || !settings_.Folder.empty() || !settings_.RecordFolder.empty()) {
        png = Encoded(pending.Picture);
    }
    TPictureRecord& shot = pending.Shot;
    if (!settings_.Folder.empty() || keep) {
        const QByteArray overlay = EncodePng(pending.Overlay);
        if (!settings_.Folder.empty()) {
            if (Write(settings_.Folder, name + ".png", png)) {
                shot.PictureFile = name + ".png";
            }
            if (Write(settings_.Folder, name + ".overlay.png", overlay)) {
                shot.OverlayFile = name + ".overlay.png";
            }
        }
        if (keep) {
            shot.Png = png.toStdString();
            shot.OverlayPng = overlay.toStdString();
        }
    }
    if (!settings_.RecordFolder.empty() && Write(settings_.RecordFolder, name + ".png", png) &&
        shot.Verdict == TReferenceVerdict::None) {
        shot.Verdict = TReferenceVerdict::Recorded;
        shot.Reference = shot.Form + " recorded as its reference at " +
                         std::to_string(ui::Screen ? ui::Screen->PixelsPerInch() : 96) +
                         " ppi: " + Join(settings_.RecordFolder, name + ".png");
    }
    if (!pending.Diff.isNull() && (!settings_.Folder.empty() || keep)) {
        const QByteArray diff = EncodePng(pending.Diff);
        if (!settings_.Folder.empty() && Write(settings_.Folder, name + ".diff.png", diff)) {
            shot.DiffFile = name + ".diff.png";
        }
        if (keep) {
            shot.DiffPng = diff.toStdString();
        }
    }
    if (settings_.Listener && !shot.PictureFile.empty()) {
        settings_.Listener->PictureTaken(shot);
    }
    if (keep) {
        pictures_.push_back(std::move(shot));
    }
}

QByteArray TFormCapture::Encoded(const QImage& picture) {
    // Most tests leave the form looking the same: each distinct picture is encoded once.
    for (const auto& [image, png] : encoded_) {
        if (image == picture) {
            return png;
        }
    }
    QByteArray png = EncodePng(picture);
    encoded_.emplace_back(picture, png);
    // Each kept picture holds its pixels (244 MiB at 2400 ppi): the last 16 at most, and the
    // newest alone once they pass 64 MiB.
    constexpr qsizetype MaxKeptBytes = qsizetype{64} << 20;
    qsizetype kept = 0;
    for (const auto& [image, encoded] : encoded_) {
        kept += image.sizeInBytes();
    }
    while (encoded_.size() > 16 || (encoded_.size() > 1 && kept > MaxKeptBytes)) {
        kept -= encoded_.front().first.sizeInBytes();
        encoded_.erase(encoded_.begin());
    }
    return png;
}

void TFormCapture::Compare(const QImage& picture, const std::string& form, const std::string& name,
                           int density, TPictureRecord& shot, TPending& pending) {
    const std::string path = Join(settings_.CompareFolder, name + ".png");
    const std::string at = " at " + std::to_string(density) + " ppi";
    const auto failed = [&](TReferenceVerdict verdict, const std::string& message) {
        shot.Verdict = verdict;
        shot.Reference = message;
        Fail(message);
    };
    // Read as a small file: a FIFO named like a reference must not hold the run, nor another
    // user's link in a shared folder choose what is compared.
    const sys::TSmallFile file = sys::ReadSmallFile(path, report::MaxPictureFileSize);
    if (file.State == sys::TSmallFile::TState::Refused) {
        failed(TReferenceVerdict::Unusable, "The reference " + path + " " + file.Reason + ".");
        return;
    }
    if (file.State == sys::TSmallFile::TState::Missing) {
        const std::string message = form + " has no reference picture" + at + ": " + path;
        if (settings_.CompareStrict) {
            failed(TReferenceVerdict::Missing, message);
        } else {
            shot.Verdict = TReferenceVerdict::Missing;
            shot.Reference = message;
            Say("NOTE  " + currentPath_ + ": " + message);
        }
        return;
    }
    const TDecodedPng read = DecodePng(file.Bytes);
    if (!read.Problem.empty()) {
        failed(TReferenceVerdict::Unusable, "The reference " + path + " " + read.Problem + ".");
        return;
    }
    const QImage& reference = read.Picture;
    const TPictureDifference difference = ComparePictures(picture, reference);
    if (!difference.SameSize) {
        failed(TReferenceVerdict::Differed,
               form + " differs from its reference" + at + ": " + std::to_string(picture.width()) +
                   " × " + std::to_string(picture.height()) + " px against " +
                   std::to_string(reference.width()) + " × " + std::to_string(reference.height()) +
                   " px (" + path + ")");
        return;
    }
    const std::string counted =
        std::to_string(difference.Pixels) + " pixels (" + Percent(difference.Percent()) + ")";
    if (difference.Percent() <= settings_.TolerancePercent) {
        shot.Verdict = TReferenceVerdict::Matched;
        shot.Reference = form + " matches its reference" + at + ": " + counted + " differ";
        return;
    }
    pending.Diff = difference.Diff;
    failed(TReferenceVerdict::Differed, form + " differs from its reference" + at + ": " + counted);
}

// Looks up by the test's address, the key StartTest supplied. A test that closed no form has no
// entry and gets empty notes, without one being added.
TJUnitTestNotes TFormCapture::NotesOf(const TTestRecord& record) const {
    const auto found = notes_.find(record.Test.get());
    return found == notes_.end() ? TJUnitTestNotes{} : found->second;
}

} // namespace pictures
