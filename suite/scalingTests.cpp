#include "suite/scalingTests.h"

#include "scaling/DpiScaling.h"

#include <string>

namespace scalingTests {

using namespace DpiScaling;

void TTestUnitAppl::TestScaleValue() {
    const std::int32_t value = ScaleValue(120, 96, 120);
    Check(value == 96, "return wrong " + std::to_string(value));
}

void TTestUnitAppl::TestDsgnVsRtmPPI() {
    Check(!NeedsScaling(),
          "Design time PixelsPerInch not " + std::to_string(RuntimePixelsPerInch()) + " DPI");
}

void Initialize() {
    TestFramework::RegisterTest(TestFramework::TestSuiteOf<TTestUnitAppl>());
}

} // namespace scalingTests
