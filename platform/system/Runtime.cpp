#include "platform/system/Runtime.h"

#include "platform/system/SysUtils.h"

#include <cstdio>
#include <utility>

namespace sys {

namespace {

TExceptionReporter& CurrentReporter() {
    static TExceptionReporter reporter;
    return reporter;
}

void ReportToStderr(const std::exception_ptr& error) {
    // Through stdio: <iostream> would build the standard streams and their locale at every
    // start, for a report most runs never make. One call, nothing allocated for the line.
    const TExceptionInfo info = DescribeException(error);
    std::fprintf(stderr, "Exception %s%s%s\n", info.ClassName.c_str(),
                 info.Message.empty() ? "" : ": ", info.Message.c_str());
}

} // namespace

void SetExceptionReporter(TExceptionReporter reporter) {
    CurrentReporter() = std::move(reporter);
}

void ReportException(const std::exception_ptr& error) {
    // A reporter that fails itself must not hide the original error.
    if (const TExceptionReporter reporter = CurrentReporter()) {
        try {
            reporter(error);
            return;
        } catch (...) {
        }
    }
    ReportToStderr(error);
}

TRuntime::TRuntime(std::span<const TModule> modules)
    : modules_(modules) {}

TRuntime::~TRuntime() {
    Finalize();
}

void TRuntime::Initialize() {
    while (entered_ < modules_.size()) {
        const TModule& module = modules_[entered_];
        ++entered_; // counted before it runs: a failing initialisation is still finalised
        if (module.Initialization) {
            module.Initialization();
        }
    }
}

bool TRuntime::Finalize() {
    bool clean = true;
    while (entered_ > 0) {
        const TModule& module = modules_[--entered_];
        if (!module.Finalization) {
            continue;
        }
        try {
            module.Finalization();
        } catch (...) {
            ReportException(std::current_exception());
            clean = false;
        }
    }
    return clean;
}

int RunProgram(std::span<const TModule> modules, const std::function<void()>& entryBlock) {
    TRuntime runtime(modules);
    int exitCode = 0;
    try {
        runtime.Initialize();
        entryBlock();
    } catch (...) {
        // Reported while the modules still exist, so the application can show its box.
        ReportException(std::current_exception());
        exitCode = 1;
    }
    if (!runtime.Finalize()) {
        exitCode = 1;
    }
    return exitCode;
}

} // namespace sys
