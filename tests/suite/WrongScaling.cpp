// A ScaleConstraints with one deliberate fault, chosen at compile time, built into
// DpiScaling in place of the real one to show that the constraint tests catch it:
//   FAULT_growing_order_only    always the growing order, also when shrinking
//   FAULT_shrinking_order_only  always the shrinking order, also when growing
//   FAULT_raises                ScaleConstraints raises before it writes anything

#include "scaling/DpiScaling.h"

#include "platform/ui/Controls.h"

#include <array>
#include <stdexcept>

namespace DpiScaling {

#if defined(FAULT_raises)

void ScaleConstraints(ui::TControl*, std::int32_t, std::int32_t) {
    throw std::runtime_error("scaling helper failed");
}

#else

void ScaleConstraints(ui::TControl* control, std::int32_t newPPI, std::int32_t oldPPI) {
    using Index = ui::TSizeConstraints::TIndex;
#if defined(FAULT_growing_order_only)
    constexpr std::array order = {Index::MaxHeight, Index::MinHeight, Index::MaxWidth,
                                  Index::MinWidth};
#else
    constexpr std::array order = {Index::MinHeight, Index::MaxHeight, Index::MinWidth,
                                  Index::MaxWidth};
#endif
    for (const Index index : order) {
        const std::int32_t value = control->Constraints().Get(index);
        if (value != 0) {
            control->Constraints().Set(index, ScaleValue(value, newPPI, oldPPI));
        }
    }
}

#endif

} // namespace DpiScaling
