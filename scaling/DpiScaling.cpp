/*
 * Supplies the scaling arithmetic and the two densities whose comparison decides whether scaling
 * is needed.
 */
#include "scaling/DpiScaling.h"

#include "platform/system/MulDiv.h"
#include "platform/ui/Screen.h"

namespace DpiScaling {

std::int32_t ScaleValue(std::int32_t value, std::int32_t numerator, std::int32_t denominator) {
    return sys::MulDiv(value, numerator, denominator);
}

std::int32_t DesignPixelsPerInch() {
    return 120;
}

std::int32_t RuntimePixelsPerInch() {
    // The screen object must exist before this call, since Screen starts out null.
    return ui::Screen->PixelsPerInch();
}

bool NeedsScaling() {
    return DesignPixelsPerInch() != RuntimePixelsPerInch();
}

} // namespace DpiScaling
