#include "platform/runner/run/WindowPictures.h"

#include <algorithm>
#include <set>

namespace GUITestRunner {

using namespace TestFramework;

TWindowPictures::TWindowPictures(int density)
    : density_(density) {}

TWindowPictures::~TWindowPictures() = default;

void TWindowPictures::Begin(TTestResult& result) {
    pictures::TCaptureSettings settings;
    settings.CheckLayout = true;
    settings.KeepForReport = true;
    capture_.reset(); // it writes to the lines it is given
    lines_ = std::make_unique<TCaptureLines>();
    problems_.clear();
    // The pinned look is not applied: it is the application's (font, style, palette) and
    // would restyle this window; the pictures show the forms as this run showed them.
    capture_.emplace(std::move(settings), result, lines_->Out, lines_->Err);
}

void TWindowPictures::Finish(const TTestResult& result, bool keepOthers) {
    if (!capture_) {
        return;
    }
    std::vector<TestFramework::TPictureRecord> taken = capture_->Pictures();
    capture_.reset(); // gives the application's form-closing hook back
    std::vector<TestFramework::TPictureRecord>& set = sets_[density_];
    if (keepOthers) {
        std::set<std::string> ran;
        for (const TTestRecord& record : result.Records()) {
            ran.insert(record.Path());
        }
        std::erase_if(set, [&](const TestFramework::TPictureRecord& shot) {
            return ran.contains(shot.TestPath);
        });
        set.insert(set.end(), std::make_move_iterator(taken.begin()),
                   std::make_move_iterator(taken.end()));
    } else {
        set = std::move(taken);
        std::erase_if(sets_, [this](const auto& entry) { return entry.first != density_; });
    }
    std::istringstream notes(lines_->Out.str());
    for (std::string line; std::getline(notes, line);) {
        if (line.starts_with("NOTE  ")) {
            problems_.push_back(line.substr(6)); // "<path>: <Form> is too large to be pictured …"
        }
    }
    std::istringstream errors(lines_->Err.str());
    for (std::string line; std::getline(errors, line);) {
        if (!line.empty()) {
            problems_.push_back(line); // "The form <Form> of <path> could not be pictured: …"
        }
    }
}

std::string TWindowPictures::WhyNoPicture(const std::string& path) const {
    for (const std::string& problem : problems_) {
        if (problem.starts_with(path + ": ")) {
            return "No picture: " + problem.substr(path.size() + 2);
        }
        if (problem.find(" of " + path + " could not be pictured") != std::string::npos) {
            return problem;
        }
    }
    return {};
}

void TWindowPictures::StartTest(const ITest& test) {
    if (capture_) {
        capture_->StartTest(test);
    }
}

void TWindowPictures::TestFinished(const TTestRecord& record) {
    if (capture_) {
        capture_->TestFinished(record);
    }
}

void TWindowPictures::EndTest(const ITest& test) {
    if (capture_) {
        capture_->EndTest(test);
    }
}

} // namespace GUITestRunner
