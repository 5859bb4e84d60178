// The whole program's life around forms: the modules start, the entry block registers a
// test and leaves forms in every state, and shut-down frees each one exactly once, after
// the test registry was released and before the application object goes. Run with
// "escape", the entry block raises instead, and the exception is shown in the
// application's error box with exit code 1.
//
// A program of its own (not GoogleTest): it needs the real start-up and shut-down, and
// it terminates its application, which cannot be undone within one process.

#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "suite/testUnit.h"
#include "tests/common/FormProbes.h"

#include <QTimer>

#include <array>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool condition, const std::string& what) {
    if (!condition) {
        ++failures;
        std::cerr << "FAILED: " << what << '\n';
    }
}

// Every form goes before the application object.
void CheckApplicationStillThere() {
    Check(ui::Application != nullptr, "a form was freed after the application object");
}

// A form left for shut-down goes after the test registry was released, as the program's
// modules finalise backwards.
void CheckFreedAtShutDown() {
    CheckApplicationStillThere();
    Check(TestFramework::RegisteredTests() == nullptr,
          "a form left for shut-down was freed while the test registry still existed");
}

int destroyedCreated = 0;
int destroyedBeforeLoop = 0;
int destroyedPending = 0;
int destroyedTerminated = 0;
std::vector<std::string> boxes;

testUnit::TtestForm* NewForm(int& destroyed, std::function<void()> onDestroy) {
    auto* form = new testUnit::TtestForm(ui::Application);
    new formprobes::TDestroyProbe(form, destroyed, std::move(onDestroy));
    testUnit::testForm = form;
    return form;
}

void EntryBlock() {
    ui::Application->SetErrorBoxHandler([](const std::string& caption, const std::string& text) {
        boxes.push_back(caption + ": " + text);
    });
    ui::Application->Initialize();
    ui::Application->SetTitle("DUnit");
    Check(testUnit::testForm == nullptr, "testForm is empty at start");
    TestFramework::RegisterTest(std::make_shared<TestFramework::TTestSuite>("Registered"));

    NewForm(destroyedCreated, CheckFreedAtShutDown); // created, never closed
    // Freed by the modal loop below, while the registry is still there.
    NewForm(destroyedBeforeLoop, CheckApplicationStillThere)->Close();

    // Terminated during its modal loop: no close handler, and the form stays.
    testUnit::TtestForm* form = NewForm(destroyedTerminated, CheckFreedAtShutDown);
    int closeCalls = 0;
    form->SetOnClose(
        [&closeCalls, original = form->OnClose()](ui::TObject* sender, ui::TCloseAction& action) {
            ++closeCalls;
            original(sender, action);
        });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, ui::Guarded([form] {
        Check(false, "the modal loop did not end on terminate");
        form->SetModalResult(ui::mrCancel);
    }));
    watchdog.start(5000);
    QTimer::singleShot(50, ui::Guarded([] { ui::Application->Terminate(); }));

    const ui::TModalResult result = form->ShowModal();

    Check(result == ui::mrCancel, "ShowModal returns the cancel result on terminate");
    Check(closeCalls == 0, "no close handler on terminate");
    Check(destroyedTerminated == 0, "the form is still allocated after ShowModal");
    Check(!form->Visible(), "the form is hidden after ShowModal");
    Check(destroyedBeforeLoop == 1, "the modal loop freed the form closed before it");

    // Release pending at the end: no loop runs after this close.
    NewForm(destroyedPending, CheckFreedAtShutDown)->Close();
    Check(destroyedPending == 0, "Close frees nothing itself");
    Check(testUnit::testForm != form, "testForm names the form created last");
    Check(TestFramework::RegisteredTests() != nullptr, "the registry holds a test at the end");
}

} // namespace

int main(int argc, char** argv) {
    const bool escape = argc > 1 && std::strcmp(argv[1], "escape") == 0;
    // The program's order: finalised backwards, so the registry goes before the forms.
    static constexpr std::array modules{ui::ControlsModule, ui::FormsModule, TestFramework::Module,
                                        testUnit::Module, sys::TModule{"ShutdownTest"}};
    const int exitCode = sys::RunProgram(modules, [escape] {
        if (escape) {
            ui::Application->SetTitle("DUnit");
            ui::Application->SetErrorBoxHandler(
                [](const std::string& caption, const std::string& text) {
                    boxes.push_back(caption + ": " + text);
                });
            throw std::runtime_error("escaped the entry block");
        }
        EntryBlock();
    });

    if (escape) {
        Check(exitCode == 1, "exit code 1 after an escaped exception");
        Check(boxes == std::vector<std::string>{"DUnit: escaped the entry block"},
              "the escaped exception is shown in the application's error box");
    } else {
        Check(exitCode == 0, "exit code 0");
        Check(destroyedCreated == 1, "a form never closed is freed once at shut-down");
        Check(destroyedBeforeLoop == 1, "a form released by a loop is not freed again");
        Check(destroyedPending == 1, "a release-pending form is freed once at shut-down");
        Check(destroyedTerminated == 1, "the form left by terminate is freed once at shut-down");
        Check(boxes.empty(), "no error box");
    }
    std::cout << (failures == 0 ? "passed" : "FAILED") << '\n';
    return failures == 0 ? 0 : 1;
}
