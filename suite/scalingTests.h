#pragma once

#include "platform/system/Runtime.h"
#include "platform/testing/TestFramework.h"

// The program's one test case class, TTestUnitAppl, and its registration.
namespace scalingTests {

class TTestUnitAppl : public TestFramework::TTestCase {
public:
    // Value scaling from 120 to 96.
    void TestScaleValue();
    // The display runs at the design density.
    void TestDsgnVsRtmPPI();

    PUBLISHED_TESTS(TTestUnitAppl, TTestCase, TestScaleValue, TestDsgnVsRtmPPI)
};

// Builds the suite of TTestUnitAppl and registers it under the root suite, once.
void Initialize();

inline constexpr sys::TModule Module{"scalingTests", &Initialize, nullptr};

} // namespace scalingTests
