#pragma once

// The console runner's pictures: from its options, the folders and report file made ready
// before the run, the pinned look, the listener that pictures forms, and the HTML report
// written when the run ends.

#include "platform/console/EventReport.h"
#include "platform/console/TextTestRunner.h"
#include "platform/pictures/FormCapture.h"
#include "platform/system/OutputFile.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace pictures {

class TConsolePictures {
public:
    // Before anything starts: makes the picture folders and the report's temporary file.
    // Raises sys::Exception with one sentence (bad usage: the program exits with 2).
    explicit TConsolePictures(const TextTestRunner::TOptions& options);
    ~TConsolePictures();
    TConsolePictures(const TConsolePictures&) = delete;
    TConsolePictures& operator=(const TConsolePictures&) = delete;

    // Once the application object exists: the pinned look, and what the run adds. The
    // extras refer to this object, which must outlive the run. With `events` (the event
    // report's stream, --events) each picture written is told there too.
    TextTestRunner::TRunExtras Extras(std::ostream& out, std::ostream& err,
                                      std::ostream* events = nullptr);

private:
    // Makes the HTML report when the run ends; WriteHtml writes it with the run's other
    // reports, once the capture of the tests' output has ended.
    class THtmlReporter : public TestFramework::ITestListener {
    public:
        THtmlReporter(TConsolePictures& owner, std::ostream& err)
            : owner_(owner)
            , err_(err) {}
        void StartRun(const TestFramework::ITest& test, int testCount) override;
        void EndRun(const TestFramework::TTestResult& result) override;
        unsigned TestEvents() const override { return 0; }

    private:
        TConsolePictures& owner_;
        std::ostream& err_;
        std::string runName_;
    };

    // A report that cannot be written is one sentence on `err`, and the run's other outputs
    // are still written.
    void WriteHtml(std::ostream& err);

    bool enabled_ = false;
    bool htmlFailed_ = false; // the HTML report could not be written
    TCaptureSettings settings_;
    std::unique_ptr<sys::TOutputFile> html_;
    std::optional<std::string> htmlText_; // made at the run's end, not yet written
    std::optional<TextTestRunner::TPictureEventWriter> pictureEvents_;
    std::optional<TFormCapture> capture_;
    std::optional<THtmlReporter> reporter_;
};

} // namespace pictures
