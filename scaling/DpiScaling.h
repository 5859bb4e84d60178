#pragma once

#include "platform/system/Runtime.h"

#include <cstdint>

namespace ui {
class TControl;
}

// Carries values and size constraints from one pixel density to another. Densities are
// passed target first (newPPI, the numerator), source second (oldPPI, the denominator).
namespace DpiScaling {

// value * numerator / denominator, rounded to nearest; -1 for a zero denominator or a
// result outside the signed 32-bit range.
std::int32_t ScaleValue(std::int32_t value, std::int32_t numerator, std::int32_t denominator);

// The density the forms are laid out at: 120.
std::int32_t DesignPixelsPerInch();

// The display's density, as the screen object read it at start-up.
std::int32_t RuntimePixelsPerInch();

// Whether the display's density differs from the design density.
bool NeedsScaling();

// Rescales the control's four size constraints from oldPPI to newPPI, in an order in
// which no write drags its partner along. An absent control or a density of 0 or below
// changes nothing; a value whose scaling overflows becomes the largest constraint.
void ScaleConstraints(ui::TControl* control, std::int32_t newPPI, std::int32_t oldPPI);

// The module has nothing to do at start-up or shut-down.
inline constexpr sys::TModule Module{"DpiScaling"};

} // namespace DpiScaling
