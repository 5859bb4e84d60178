#include "platform/ui/Controls.h"

#include "platform/system/SysUtils.h"

#include <QWidget>

#include <algorithm>
#include <string>

namespace ui {

// --- TComponent -------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner)
    : owner_(owner) {
    if (owner_) {
        owner_->components_.push_back(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        std::erase(owner_->components_, this);
    }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (TComponent* component : components_) {
        if (component->name_ == name) {
            return component;
        }
    }
    return nullptr;
}

void TComponent::DestroyComponents() {
    // Each owned component leaves the list in its own destructor.
    while (!components_.empty()) {
        delete components_.back();
    }
}

void TComponent::EndLoading() {
    loading_ = false;
    Loaded();
}

// --- TSizeConstraints -------------------------------------------------------------------

void TSizeConstraints::Set(TIndex index, std::int64_t value) {
    if (value < 0 || value > MaxConstraintSize) {
        throw sys::ERangeError("Constraint value " + std::to_string(value) +
                               " is out of range 0..2147483647");
    }
    const auto stored = static_cast<TConstraintSize>(value);
    const int slot = static_cast<int>(index);
    if (values_[slot] == stored) {
        return;
    }
    values_[slot] = stored;

    // The partner on the same axis is dragged along when the write would cross it.
    // Unsigned comparisons, as the setter is defined; equal to signed for values in range.
    auto& maxHeight = values_[static_cast<int>(TIndex::MaxHeight)];
    auto& maxWidth = values_[static_cast<int>(TIndex::MaxWidth)];
    auto& minHeight = values_[static_cast<int>(TIndex::MinHeight)];
    auto& minWidth = values_[static_cast<int>(TIndex::MinWidth)];
    const auto u = [](TConstraintSize v) {
        return static_cast<std::uint32_t>(v);
    };
    switch (index) {
    case TIndex::MaxHeight:
        if (u(stored) > 0 && u(stored) < u(minHeight)) {
            minHeight = stored;
        }
        break;
    case TIndex::MaxWidth:
        if (u(stored) > 0 && u(stored) < u(minWidth)) {
            minWidth = stored;
        }
        break;
    case TIndex::MinHeight:
        if (u(maxHeight) > 0 && u(maxHeight) < u(stored)) {
            maxHeight = stored;
        }
        break;
    case TIndex::MinWidth:
        if (u(maxWidth) > 0 && u(maxWidth) < u(stored)) {
            maxWidth = stored;
        }
        break;
    }
    Change();
}

void TSizeConstraints::Assign(const TSizeConstraints& source) {
    if (&source == this ||
        std::equal(std::begin(values_), std::end(values_), std::begin(source.values_))) {
        return;
    }
    // The source keeps each pair in order already, so its values are copied as they are.
    std::copy(std::begin(source.values_), std::end(source.values_), std::begin(values_));
    Change();
}

void TSizeConstraints::Change() {
    control_.ConstraintsChanged();
}

// --- TControl ---------------------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner) {}

TControl::~TControl() {
    if (parent_) {
        parent_->RemoveControl(this);
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent_) {
        parent_->RemoveControl(this);
    }
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    const auto clamp = [](int size, TConstraintSize minimum, TConstraintSize maximum) {
        if (maximum > 0 && size > maximum) {
            size = maximum;
        }
        if (minimum > 0 && size < minimum) {
            size = minimum;
        }
        return size;
    };
    width = clamp(width, constraints_.MinWidth(), constraints_.MaxWidth());
    height = clamp(height, constraints_.MinHeight(), constraints_.MaxHeight());
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
}

void TControl::SetVisible(bool value) {
    if (value == visible_) {
        return;
    }
    visible_ = value;
    VisibleChanged();
}

void TControl::ConstraintsChanged() {
    if (Loading() || !CanResizeNow()) {
        return;
    }
    SetBounds(left_, top_, width_, height_);
}

// --- TWinControl ------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner)
    : TControl(owner) {}

TWinControl::~TWinControl() {
    // Child controls go with their parent; each leaves this list (and its owner's) itself.
    while (!controls_.empty()) {
        delete controls_.back();
    }
    DestroyHandle();
}

QWidget* TWinControl::Handle() {
    if (!widget_) {
        QWidget* parentWidget = Parent() ? Parent()->Handle() : nullptr;
        widget_ = CreateWidget(parentWidget);
        widget_->setGeometry(Left(), Top(), Width(), Height());
        WidgetCreated();
    }
    return widget_;
}

QWidget* TWinControl::CreateWidget(QWidget* parentWidget) {
    return new QWidget(parentWidget);
}

void TWinControl::DestroyHandle() {
    delete widget_.data();
    widget_.clear();
}

void TWinControl::BoundsChanged() {
    if (widget_) {
        widget_->setGeometry(Left(), Top(), Width(), Height());
    }
}

void TWinControl::VisibleChanged() {
    if (widget_) {
        widget_->setVisible(Visible());
    }
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
    std::erase(controls_, control);
}

} // namespace ui
