#include "scaling/DpiScaling.h"

#include "platform/ui/Controls.h"

#include <array>

namespace DpiScaling {

void ScaleConstraints(ui::TControl* control, std::int32_t newPPI, std::int32_t oldPPI) {
    if (!control || newPPI <= 0 || oldPPI <= 0) {
        return;
    }
    using Index = ui::TSizeConstraints::TIndex;
    // Heights before widths; on each axis the value that moves away from its partner goes
    // first (the maximum when growing, the minimum when shrinking), so no write crosses
    // its partner and nothing is dragged and then scaled a second time.
    static constexpr std::array<Index, 4> growing = {Index::MaxHeight, Index::MinHeight,
                                                     Index::MaxWidth, Index::MinWidth};
    static constexpr std::array<Index, 4> shrinking = {Index::MinHeight, Index::MaxHeight,
                                                       Index::MinWidth, Index::MaxWidth};

    ui::TSizeConstraints& constraints = control->Constraints();
    for (const Index index : oldPPI < newPPI ? growing : shrinking) {
        const std::int32_t value = constraints.Get(index); // read just before its write
        if (value == 0) {
            continue; // no limit stays no limit
        }
        std::int32_t scaled = ScaleValue(value, newPPI, oldPPI);
        if (scaled < 0) {
            // Only an overflow gives -1 here: the largest limit keeps every pair in order.
            scaled = static_cast<std::int32_t>(ui::MaxConstraintSize);
        }
        constraints.Set(index, scaled);
    }
}

} // namespace DpiScaling
