#pragma once

// Controls that count the change notifications and resizes they receive.

#include "platform/ui/Controls.h"

#include <QWidget>

namespace probes {

template <class Base> class Counting : public Base {
public:
    Counting()
        : Base(nullptr) {}

    int notifications = 0;
    int resizes = 0;

protected:
    void ConstraintsChanged() override {
        ++notifications;
        Base::ConstraintsChanged();
    }
    void BoundsChanged() override {
        ++resizes;
        Base::BoundsChanged();
    }
};

// A label-like control: no window of its own.
using PlainControl = Counting<ui::TControl>;
// A panel-like control: owns a Qt widget once its handle is needed.
using WindowedControl = Counting<ui::TWinControl>;

struct Values {
    int maxHeight, minHeight, maxWidth, minWidth;
    bool operator==(const Values&) const = default;
};

inline Values Read(const ui::TControl& control) {
    const auto& c = control.Constraints();
    return {c.MaxHeight(), c.MinHeight(), c.MaxWidth(), c.MinWidth()};
}

// Sets all four with the partner rule out of the way: widen first, then narrow.
inline void Put(ui::TControl& control, Values v) {
    auto& c = control.Constraints();
    c.SetMaxHeight(0);
    c.SetMaxWidth(0);
    c.SetMinHeight(v.minHeight);
    c.SetMinWidth(v.minWidth);
    c.SetMaxHeight(v.maxHeight);
    c.SetMaxWidth(v.maxWidth);
}

inline std::ostream& operator<<(std::ostream& out, const Values& v) {
    return out << v.maxHeight << '/' << v.minHeight << '/' << v.maxWidth << '/' << v.minWidth;
}

} // namespace probes
