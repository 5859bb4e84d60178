#include "platform/runner/run/RunController.h"

#include "platform/system/Debugger.h"
#include "platform/system/ScopeGuard.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>

#include <csignal>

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
    if (plan) {
        plan_.assign(plan->begin(), plan->end());
        runPlan_ = model_.PlanOf(*plan);
    } else {
        runPlan_ = {};
        model_.RunPlan(plan_, runPlan_);
    }
}

void TRunController::Run(std::span<ITestListener* const> listeners, const TRunDisplay& display,
                         bool breakOnFailures, std::optional<std::vector<int>> plan) {
    const ITestPtr root = model_.Root();
    if (running_ || !root) {
        return;
    }
    BuildPlan(std::move(plan));
    result_ = std::make_shared<TTestResult>();
    for (ITestListener* listener : listeners) {
        result_->AddListener(listener);
    }
    result_->AddListener(this);
    display_ = &display;
    breakOnFailures_ = breakOnFailures;
    done_ = 0;
    running_ = true;
    clock_.start();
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
    if (handleEvents) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        StopIfCloseRequested();
    }
    lastPaint_ = std::chrono::steady_clock::now();
    if (result_) {
        result_->RestartClock(); // the repaint was no test's time
    }
}

void TRunController::MaybeRepaint() {
    if (result_->LastClockRead() - lastPaint_ >= std::chrono::milliseconds(RepaintIntervalMs)) {
        Repaint(true);
    }
}

void TRunController::StopIfCloseRequested() {
    if (display_->CloseRequested()) {
        result_->Stop();
    }
}

void TRunController::AddFailure(const TTestFailure&) {
    if (breakOnFailures_ && sys::DebuggerAttached()) {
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

} // namespace GUITestRunner
