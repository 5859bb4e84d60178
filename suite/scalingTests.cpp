/*
 * Tests the scaling arithmetic and the rescaling of size constraints, on a form and on four of its
 * controls. The constraint tests create a form in the shared testForm, set its limits or a
 * control's, scale from 120 to 96 and back, and compare after both steps. Each test that needs a
 * form overwrites testForm, so these tests must run one after another. Initialize registers the
 * suite with the framework.
 */
#include "suite/scalingTests.h"

#include "platform/system/ScopeGuard.h"
#include "platform/ui/Forms.h"
#include "scaling/DpiScaling.h"

#include <string>

namespace scalingTests {

using namespace DpiScaling;
using testUnit::testForm;
using testUnit::TtestForm;

namespace {

// The one message of the constraint checks: two words and a trailing blank.
constexpr const char* kFailedTest = "failed test ";

} // namespace

void TTestUnitAppl::TestScaleValue() {
    const std::int32_t value = ScaleValue(120, 96, 120);
    Check(value == 96, "return wrong " + std::to_string(value));
}

void TTestUnitAppl::TestDsgnVsRtmPPI() {
    // Passes only where the display's density equals the design density of 120, so the result
    // depends on the machine.
    Check(!NeedsScaling(),
          "Design time PixelsPerInch not " + std::to_string(RuntimePixelsPerInch()) + " DPI");
}

void TTestUnitAppl::TestChangeConstraints() {
    bool shrunk = false;
    bool grownBack = false;
    // 480 * 96 / 120 = 384, and 384 * 120 / 96 = 480: both are exact, so rounding cannot spoil the
    // way back.
    const std::int32_t expected = ScaleValue(480, 96, 120);

    testForm = new TtestForm(ui::Application);
    try {
        ui::TSizeConstraints& constraints = testForm->Constraints();
        // In this order the four end at exactly these values, whatever the form held.
        constraints.SetMaxHeight(480);
        constraints.SetMinHeight(480);
        constraints.SetMaxWidth(0);
        constraints.SetMinWidth(480);

        ScaleConstraints(testForm, 96, 120);
        shrunk = constraints.MaxHeight() == expected && constraints.MinHeight() == expected &&
                 constraints.MaxWidth() == 0 && constraints.MinWidth() == expected;

        ScaleConstraints(testForm, 120, 96);
        grownBack = constraints.MaxHeight() == 480 && constraints.MinHeight() == 480 &&
                    constraints.MaxWidth() == 0 && constraints.MinWidth() == 480;
    } catch (...) {
        // The check below stands in for the exception: one of the results is still false.
    }
    testForm->Close();
    // Checked after Close, so a failed check does not leave the form open.
    Check(shrunk && grownBack, kFailedTest);
}

// Takes a pointer to member because the control does not exist until the form is created here.
template <class TControlClass>
bool TTestUnitAppl::CheckControlScaling(TControlClass* TtestForm::*control) {
    bool shrunk = false;
    bool grownBack = false;
    const std::int32_t expected = ScaleValue(120, 96, 120);

    testForm = new TtestForm(ui::Application);
    ui::TControl* const target = testForm->*control;
    // Closes the form on every way out, including an exception, which is passed on to the caller
    // here.
    const sys::TScopeGuard closeForm([] { testForm->Close(); });
    ui::TSizeConstraints& constraints = target->Constraints();
    constraints.SetMaxHeight(120);
    constraints.SetMinHeight(0);
    constraints.SetMaxWidth(120);
    // Equal limits reveal a wrong write order: lowering the maximum to 96 first would drag the
    // minimum to 96, which would then be scaled again to 77.
    constraints.SetMinWidth(120);

    ScaleConstraints(target, 96, 120);
    shrunk = constraints.MaxHeight() == expected && constraints.MinHeight() == 0 &&
             constraints.MaxWidth() == expected && constraints.MinWidth() == expected;

    ScaleConstraints(target, 120, 96);
    grownBack = constraints.MaxHeight() == 120 && constraints.MinHeight() == 0 &&
                constraints.MaxWidth() == 120 && constraints.MinWidth() == 120;
    return shrunk && grownBack;
}

void TTestUnitAppl::TestScaleLabel() {
    Check(CheckControlScaling(&TtestForm::Label1), kFailedTest);
}

void TTestUnitAppl::TestScaleEdit() {
    Check(CheckControlScaling(&TtestForm::Edit1), kFailedTest);
}

void TTestUnitAppl::TestScaleLabeledEdit() {
    Check(CheckControlScaling(&TtestForm::LabeledEdit1), kFailedTest);
}

void TTestUnitAppl::TestScaleGroupBox() {
    Check(CheckControlScaling(&TtestForm::GroupBox1), kFailedTest);
}

void TTestUnitAppl::TestFuncScale() {
    // With equal densities there is no scaling to look at, so no form is opened and the run does
    // not wait.
    if (!NeedsScaling()) {
        return;
    }
    testForm = new TtestForm(ui::Application);
    // The run waits here until the user closes the form; its result is not used.
    const sys::TScopeGuard closeForm([] { testForm->Close(); });
    testForm->ShowModal();
}

void Initialize() {
    TestFramework::RegisterTest(TestFramework::TestSuiteOf<TTestUnitAppl>());
}

} // namespace scalingTests
