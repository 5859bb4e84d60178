#include "platform/runner/run/RunController.h"

#include "platform/system/ScopeGuard.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>

#include <charconv>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

namespace GUITestRunner {

using TestFramework::ITest;
using TestFramework::ITestListener;
using TestFramework::ITestPtr;
using TestFramework::TTestFailure;
using TestFramework::TTestResult;

TRunController::TRunController(TTestTreeModel& model)
    : model_(model) {}

TRunController::~TRunController() = default;

void TRunController::BuildPlan(std::optional<std::vector<int>> plan) {
    // A plan for this run only: the tests keep their own state, so the next run (or the
    // console in the same process) sees the tree as it was.
    plan_ = plan ? std::move(*plan) : model_.RunPlan();
    runPlan_ = model_.PlanOf(plan_);
}

void TRunController::Run(std::span<ITestListener* const> listeners, const TRunDisplay& display,
                         bool breakOnFailures, std::optional<std::vector<int>> plan) {
    const ITestPtr root = model_.Root();
    if (running_ || !root) {
        return;
    }
    BuildPlan(std::move(plan));
    result_ = std::make_unique<TTestResult>();
    for (ITestListener* listener : listeners) {
        result_->AddListener(listener);
    }
    result_->AddListener(this);
    display_ = &display;
    breakOnFailures_ = breakOnFailures;
    done_ = 0;
    running_ = true;
    clock_.start();
    lastPaint_ = 0;
    // Whatever leaves the run, the window goes back to idle.
    const sys::TScopeGuard end([this, listeners] {
        running_ = false;
        if (ui::Application) {
            ui::Application->SetOnModalBegin(nullptr);
        }
        for (ITestListener* listener : listeners) {
            result_->RemoveListener(listener);
        }
        result_->RemoveListener(this);
        display_->Ended();
        display_ = nullptr;
    });
    display.Starting();
    // A test that shows a form modally runs a nested loop, which paints this window:
    // bring it up to date first, so the user sees where the run stands.
    if (ui::Application) {
        ui::Application->SetOnModalBegin([this] { Repaint(false); });
    }
    Repaint(true);
    result_->Run(*root, &runPlan_);
}

void TRunController::Stop() {
    if (running_ && result_) {
        result_->Stop();
    }
}

void TRunController::Repaint(bool handleEvents) {
    display_->Refresh();
    lastPaint_ = clock_.elapsed();
    if (handleEvents) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        StopIfCloseRequested();
    }
}

void TRunController::MaybeRepaint() {
    if (clock_.elapsed() - lastPaint_ >= RepaintIntervalMs) {
        Repaint(true);
    }
}

void TRunController::StopIfCloseRequested() {
    if (display_->CloseRequested()) {
        result_->Stop();
    }
}

void TRunController::StartTest(const ITest&) {
    MaybeRepaint();
}

void TRunController::AddFailure(const TTestFailure&) {
    if (breakOnFailures_ && DebuggerAttached()) {
        std::raise(SIGTRAP);
    }
}

void TRunController::AddError(const TTestFailure& error) {
    AddFailure(error);
}

void TRunController::EndTest(const ITest&) {
    ++done_;
    // A close request made by a test itself is seen at once, not at the next repaint.
    StopIfCloseRequested();
    MaybeRepaint();
}

bool TracerAttached(std::string_view procStatus) {
    constexpr std::string_view key = "TracerPid:";
    while (!procStatus.empty()) {
        const std::size_t end = procStatus.find('\n');
        std::string_view line = procStatus.substr(0, end);
        procStatus.remove_prefix(end == std::string_view::npos ? procStatus.size() : end + 1);
        if (!line.starts_with(key)) {
            continue;
        }
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        long pid = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
        return error == std::errc() && pid != 0;
    }
    return false;
}

bool DebuggerAttached() {
    std::ifstream file("/proc/self/status");
    const std::string status{std::istreambuf_iterator<char>(file), {}};
    return TracerAttached(status);
}

} // namespace GUITestRunner
