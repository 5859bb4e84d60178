#pragma once

// Runs the program's suite through the framework as the runner does, closes the test form
// when a test shows it modally (as a user would, with its close box), and records what
// happened to each test and to the forms.

#include "platform/testing/TestFramework.h"
#include "platform/ui/Forms.h"
#include "suite/scalingTests.h"
#include "suite/testUnit.h"
#include "tests/common/FormProbes.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <map>
#include <string>

namespace suitetest {

// Whether the application still owns `form`, i.e. it has not been freed.
inline bool StillOwned(const ui::TComponent* form) {
    for (int i = 0; i < ui::Application->ComponentCount(); ++i) {
        if (ui::Application->Components(i) == form) {
            return true;
        }
    }
    return false;
}

struct TSuiteRun {
    std::map<std::string, std::string> outcomes; // "passed", "failure: …" or "error: …"
    int runs = 0;
    int modalShows = 0;       // how often a test form was found shown modally
    int formsWhileModal = -1; // forms the application owned while it was shown
    int formsAfterRun = -1;   // forms still owned (release pending) when the run ended
    int formsAfterLoop = -1;  // and after a message loop has run
    bool watchdogFired = false;

    std::string Outcome(const std::string& name) const {
        const auto found = outcomes.find(name);
        return found == outcomes.end() ? "not run" : found->second;
    }

    static TSuiteRun Of(const TestFramework::ITestPtr& test) {
        TSuiteRun run;
        const int ownedBefore = ui::Application->ComponentCount();

        // Polls from whatever message loop runs: only the modal loop of a test does.
        QObject scope;
        QTimer closer;
        closer.setInterval(20);
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(&closer, &QTimer::timeout, &scope, ui::Guarded([&] {
            testUnit::TtestForm* form = testUnit::testForm;
            if (!form || !StillOwned(form) || !form->Modal()) {
                return;
            }
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) {
                run.watchdogFired = true;
                form->SetModalResult(ui::mrCancel);
                return;
            }
            ++run.modalShows;
            run.formsWhileModal = ui::Application->ComponentCount() - ownedBefore;
            formprobes::ClickCloseBox(*form);
        }));
        closer.start();

        TestFramework::TTestResult result;
        test->Run(result);
        closer.stop();

        run.runs = result.RunCount();
        for (const TestFramework::ITestPtr& child : test->Tests()) {
            if (child->Enabled()) {
                run.outcomes[child->Name()] = "passed";
            }
        }
        for (const auto& failure : result.Failures()) {
            run.outcomes[failure.TestName] = "failure: " + failure.Message;
        }
        for (const auto& error : result.Errors()) {
            run.outcomes[error.TestName] = "error: " + error.ExceptionClass + ": " + error.Message;
        }
        run.formsAfterRun = ui::Application->ComponentCount() - ownedBefore;
        ui::Application->ProcessMessages();
        run.formsAfterLoop = ui::Application->ComponentCount() - ownedBefore;
        return run;
    }
};

} // namespace suitetest
