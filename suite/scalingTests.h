#pragma once

#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"
#include "suite/testUnit.h"

// The program's one test case class, TTestUnitAppl, and its registration.
namespace scalingTests {

class TTestUnitAppl : public TestFramework::TTestCase {
public:
    // Value scaling from 120 to 96.
    void TestScaleValue();
    // The display runs at the design density.
    void TestDsgnVsRtmPPI();
    // The form's own constraints, scaled from 120 to 96 and back.
    void TestChangeConstraints();
    // The constraints of one control of the form each, scaled from 120 to 96 and back.
    void TestScaleLabel();
    void TestScaleEdit();
    void TestScaleLabeledEdit();
    void TestScaleGroupBox();
    // The test form can be shown when the display's density is not the design density.
    void TestFuncScale();

    PUBLISHED_TESTS(TTestUnitAppl, TTestCase, TestScaleValue, TestDsgnVsRtmPPI,
                    TestChangeConstraints, TestScaleLabel, TestScaleEdit, TestScaleLabeledEdit,
                    TestScaleGroupBox, TestFuncScale)

    // Not published, so never a test: scales the constraints of one control of a freshly
    // created test form from 120 to 96 and back; true when both results are right. The
    // control is named by its field, so the compiler checks the name.
    template <class TControlClass>
    bool CheckControlScaling(TControlClass* testUnit::TtestForm::*control);
};

// Builds the suite of TTestUnitAppl and registers it under the root suite, once.
void Initialize();

inline constexpr sys::TModule Module{"scalingTests", &Initialize, nullptr};

} // namespace scalingTests
