#pragma once

// The window's pictures of forms: during a run, each form a test closes is pictured and
// checked by the same listener the console uses, kept in memory (no files); after the run,
// the pictures per density, which the Pictures pane shows and the HTML report holds.

#include "platform/pictures/FormCapture.h"
#include "platform/testing/OutcomeRecord.h"
#include "platform/testing/TestFramework.h"

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace GUITestRunner {

// Density -> the forms pictured at it, in the order they were taken. A run at one density
// fills one entry; a run at several densities fills one per density.
using TPictureSets = std::map<int, std::vector<TestFramework::TPictureRecord>>;

class TWindowPictures : public TestFramework::ITestListener {
public:
    // Pictures are taken at `density`, the screen's.
    explicit TWindowPictures(int density);
    ~TWindowPictures() override;
    TWindowPictures(const TWindowPictures&) = delete;
    TWindowPictures& operator=(const TWindowPictures&) = delete;

    // A run into `result` starts: forms are pictured until Finish.
    void Begin(TestFramework::TTestResult& result);
    // The run is over, however it ended: its pictures become the set of this density (the
    // other densities' go). With `keepOthers` (a re-run of some tests) only the pictures of
    // the tests it ran are replaced.
    void Finish(const TestFramework::TTestResult& result, bool keepOthers);

    const TPictureSets& Sets() const { return sets_; }
    void SetSets(TPictureSets sets) { sets_ = std::move(sets); }
    int Density() const { return density_; }
    // Why the last run has no picture of a form the test at `path` closed (too large, or
    // its painting failed), as one sentence; empty when nothing stood in the way.
    std::string WhyNoPicture(const std::string& path) const;

    void StartTest(const TestFramework::ITest& test) override;
    void TestFinished(const TestFramework::TTestRecord& record) override;
    void EndTest(const TestFramework::ITest& test) override;
    // As quick as the capture it relays to (which restarts the clock after its work).
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override {
        return TestFramework::AllTestEvents & ~TestFramework::AddSuccessEvent;
    }

private:
    int density_;
    // The capture's console lines: its warnings are in the pictures, its notes and errors
    // kept as problems. Made when a run begins: a string stream builds the standard
    // locale, which the window's start has no other use for.
    struct TCaptureLines {
        std::ostringstream Out;
        std::ostringstream Err;
    };
    std::unique_ptr<TCaptureLines> lines_;
    std::optional<pictures::TFormCapture> capture_;
    TPictureSets sets_;
    // The capture's sentences about forms it could not picture, from its notes and errors.
    std::vector<std::string> problems_;
};

} // namespace GUITestRunner
