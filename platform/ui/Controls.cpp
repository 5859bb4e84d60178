/*
 * Keeps a tree of controls as plain model state (bounds, text, font, flags) and mirrors that state
 * onto Qt widgets that may not exist yet. Setters store a value, return early when it is
 * unchanged, and touch the widget only if there is one; AttachView later pushes the stored state
 * onto a new widget. Two relations run side by side: an owner deletes the components it owns,
 * while a parent holds the controls shown inside it and deletes them as well. Destructors take an
 * object out of both lists, which keeps the two from deleting it twice. Size limits act through
 * SetBounds, and layout loading enters through SetProperty.
 */
#include "platform/ui/Controls.h"

#include "platform/system/MulDiv.h"
#include "platform/system/SysUtils.h"
#include "platform/ui/Layout.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <typeinfo>

namespace ui {

// --- TObject ----------------------------------------------------------------------------

std::string TObject::ClassName() const {
    return sys::PlainClassName(typeid(*this));
}

// --- TComponent -------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner)
    : owner_(owner) {
    // A null owner is allowed; the component is then in no owner's list, and no owner will delete
    // it.
    if (owner_) {
        owner_->components_.push_back(this);
    }
}

TComponent::~TComponent() {
    // Owned components go first, while components_ still exists, because their destructors erase
    // themselves from it.
    DestroyComponents();
    if (owner_) {
        std::erase(owner_->components_, this);
    }
}

// Looks only at directly owned components, in the order they were added, with an exact,
// case-sensitive match. The first of several equal names wins, and null means no match.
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
        // Taking the last one destroys in reverse order of creation. The loop ends only because
        // the destructor shortens the list, so nothing is popped here.
        delete components_.back();
    }
}

void TComponent::EndLoading() {
    // Cleared before the call, so that code run from Loaded no longer finds the component marked
    // as loading.
    loading_ = false;
    Loaded();
}

bool TComponent::SetProperty(TLayoutReader&, std::string_view, const TLayoutValue&) {
    // End of the lookup chain: false tells the caller that no class recognised the name.
    return false;
}

// --- TSizeConstraints -------------------------------------------------------------------

void TSizeConstraints::Set(TIndex index, std::int64_t value) {
    // Checked on the 64-bit value before narrowing, so a number too large for the stored type is
    // rejected rather than truncated. Nothing has been changed when this throws.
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
    // Zero means no limit, so a zero maximum never drags its minimum along. With MinWidth 100,
    // setting MaxWidth to 80 lowers MinWidth to 80; with MaxWidth 80, setting MinWidth to 100
    // raises MaxWidth to 100. The value just written always wins.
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
    // Called once, after both values of the pair agree, because the control may resize itself from
    // them straight away.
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
    // The parent must forget this control before it is gone, since its child list holds plain
    // pointers.
    if (parent_) {
        parent_->RemoveControl(this);
    }
    DestroyView();
}

// Moves the control between child lists and keeps parent_ in step with them. If the new parent has
// no window yet, the view waits until that parent creates one; a null parent leaves the control
// detached, with no view.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent_) {
        parent_->RemoveControl(this);
    }
    // The view lived in the old parent's window; it is made again under the new one.
    DestroyView();
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        if (parent_->HandleAllocated()) {
            ParentWindowCreated(parent_->View());
        }
    }
}

// Every change of bounds made here passes through the size limits; position is not limited. The
// minimum is applied last, so it would win over a smaller maximum. With MaxWidth 300, a requested
// width of 500 is stored as 300, and if that equals the current bounds nothing is notified.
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

void TControl::SetEnabled(bool value) {
    if (value == enabled_) {
        return;
    }
    enabled_ = value;
    // Without a view the flag is just kept; AttachView applies it later.
    if (view_) {
        view_->setEnabled(enabled_);
    }
}

void TControl::SetCaption(std::string value) {
    if (value == text_) {
        return;
    }
    text_ = std::move(value);
    TextChanged();
}

void TControl::SetFontHeight(int value) {
    if (value == fontHeight_) {
        return;
    }
    fontHeight_ = value;
    ApplyFont();
}

void TControl::SetFontStyles(unsigned value) {
    if (value == fontStyles_) {
        return;
    }
    fontStyles_ = value;
    ApplyFont();
}

void TControl::ChangeScale(int multiplier, int divisor) {
    // Edges in 64 bits, saturated: a control at the far end of the range stays there
    // instead of wrapping round.
    const int left = sys::MulDivSaturated(left_, multiplier, divisor);
    const int top = sys::MulDivSaturated(top_, multiplier, divisor);
    const int right = sys::MulDivSaturated(sys::SaturateToInt32(std::int64_t{left_} + width_),
                                           multiplier, divisor);
    const int bottom = sys::MulDivSaturated(sys::SaturateToInt32(std::int64_t{top_} + height_),
                                            multiplier, divisor);
    SetBounds(left, top, sys::SaturateToInt32(std::int64_t{right} - left),
              sys::SaturateToInt32(std::int64_t{bottom} - top));
    ScaleFont(multiplier, divisor);
}

void TControl::ScaleSizeAndFont(int multiplier, int divisor) {
    // Unlike ChangeScale, the position stays put and the size is scaled directly.
    SetBounds(left_, top_, sys::MulDivSaturated(width_, multiplier, divisor),
              sys::MulDivSaturated(height_, multiplier, divisor));
    ScaleFont(multiplier, divisor);
}

void TControl::ScaleFont(int multiplier, int divisor) {
    // Height 0 means the size is inherited from the parent widget, so there is no own value to
    // scale.
    if (fontHeight_ != 0) {
        SetFontHeight(sys::MulDivSaturated(fontHeight_, multiplier, divisor));
    }
}

void TControl::ConstraintsChanged() {
    // While loading, new limits are only stored and take effect at the next SetBounds. Otherwise
    // the current bounds are sent through it again: a width of 200 shrinks to 150 once MaxWidth
    // becomes 150.
    if (Loading() || !CanResizeNow()) {
        return;
    }
    SetBounds(left_, top_, width_, height_);
}

QWidget* TControl::CreateWidget(QWidget*) {
    // A plain control has no widget by default; ParentWindowCreated accepts null and leaves the
    // view empty.
    return nullptr;
}

void TControl::ParentWindowCreated(QWidget* parentWidget) {
    if (view_) {
        return;
    }
    if (QWidget* widget = CreateWidget(parentWidget)) {
        AttachView(widget);
        WidgetCreated();
    }
}

void TControl::AttachView(QWidget* widget) {
    // Set first, because ApplyFont returns without effect while view_ is empty. Visibility comes
    // last, so the widget is shown with its geometry, font and text already in place.
    view_ = widget;
    view_->setGeometry(left_, top_, width_, height_);
    ApplyFont();
    ApplyText(*view_);
    view_->setEnabled(enabled_);
    view_->setVisible(visible_);
}

void TControl::DestroyView() {
    // Deleting null does nothing, so this may be called with no view or more than once.
    delete view_.data();
    view_.clear();
}

void TControl::BoundsChanged() {
    if (view_) {
        view_->setGeometry(left_, top_, width_, height_);
    }
}

void TControl::VisibleChanged() {
    if (view_) {
        view_->setVisible(visible_);
    }
}

void TControl::TextChanged() {
    if (view_) {
        ApplyText(*view_);
    }
}

void TControl::ApplyText(QWidget&) {}

void TControl::ApplyFont() {
    if (!view_) {
        return;
    }
    // Only what the model sets is marked as set in the QFont, so everything else
    // (family, and the size when the height is 0) comes from the parent widget.
    QFont font;
    if (fontHeight_ != 0) {
        // The sign is dropped for the widget, so -16 and 16 both give 16 pixels, though the model
        // keeps them as different values.
        font.setPixelSize(std::abs(fontHeight_));
    }
    if (fontStyles_ & fsBold) {
        font.setBold(true);
    }
    if (fontStyles_ & fsItalic) {
        font.setItalic(true);
    }
    if (fontStyles_ & fsUnderline) {
        font.setUnderline(true);
    }
    view_->setFont(font);
}

bool TControl::SetProperty(TLayoutReader& reader, std::string_view name,
                           const TLayoutValue& value) {
    using TIndex = TSizeConstraints::TIndex;
    // Names handled here return true; others go to the base class. Limits are applied in the order
    // they are read: MinWidth 100 followed by MaxWidth 80 leaves both at 80, while the reverse
    // order leaves both at 100.
    if (name == "Left") {
        SetLeft(value.AsInt(-MaxLayoutPosition, MaxLayoutPosition));
    } else if (name == "Top") {
        SetTop(value.AsInt(-MaxLayoutPosition, MaxLayoutPosition));
    } else if (name == "Width") {
        SetWidth(value.AsInt(0, MaxLayoutSize));
    } else if (name == "Height") {
        SetHeight(value.AsInt(0, MaxLayoutSize));
    } else if (name == "Visible") {
        SetVisible(value.AsBool());
    } else if (name == "Enabled") {
        SetEnabled(value.AsBool());
    } else if (name == "Font.Height") {
        SetFontHeight(value.AsInt(-MaxLayoutFontHeight, MaxLayoutFontHeight));
    } else if (name == "Font.Style") {
        if (value.Kind != TLayoutValue::TKind::Set) {
            throw sys::Exception("a set of font styles expected, e.g. [fsBold]");
        }
        unsigned styles = 0;
        for (const std::string& item : value.Items) {
            // Each set item is wrapped as an identifier value so that AsEnum can translate it. The
            // bits are or-ed together, so [fsBold, fsItalic] gives both flags, a repeated item
            // changes nothing, and an empty set clears all styles.
            TLayoutValue member;
            member.Kind = TLayoutValue::TKind::Identifier;
            member.Text = item;
            styles |= member.AsEnum<unsigned>(
                {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}});
        }
        SetFontStyles(styles);
    } else if (name == "Constraints.MaxHeight") {
        constraints_.Set(TIndex::MaxHeight, value.AsInt(0, MaxConstraintSize));
    } else if (name == "Constraints.MaxWidth") {
        constraints_.Set(TIndex::MaxWidth, value.AsInt(0, MaxConstraintSize));
    } else if (name == "Constraints.MinHeight") {
        constraints_.Set(TIndex::MinHeight, value.AsInt(0, MaxConstraintSize));
    } else if (name == "Constraints.MinWidth") {
        constraints_.Set(TIndex::MinWidth, value.AsInt(0, MaxConstraintSize));
    } else {
        return TComponent::SetProperty(reader, name, value);
    }
    return true;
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
    if (!View()) {
        QWidget* parentWidget = Parent() ? Parent()->Handle() : nullptr;
        QWidget* widget = CreateWidget(parentWidget);
        // The widget is dereferenced without a check, so a CreateWidget override in a windowed
        // control must not return null.
        PrepareWidget(*widget);
        // Attached before the children are visited: a windowed child asks its parent for Handle()
        // and must find this view already there. WidgetCreated then runs after the children have
        // had their turn.
        AttachView(widget);
        // Copied: a child may add or remove controls while its window is made.
        const std::vector<TControl*> children = controls_;
        for (TControl* child : children) {
            child->ParentWindowCreated(widget);
        }
        WidgetCreated();
    }
    return View();
}

QWidget* TWinControl::CreateWidget(QWidget* parentWidget) {
    return new QWidget(parentWidget);
}

void TWinControl::ParentWindowCreated(QWidget*) {
    // The widget passed in is not needed, as Handle() gets it from Parent(); if the view already
    // exists, the call changes nothing.
    Handle();
}

void TWinControl::ChangeScale(int multiplier, int divisor) {
    // The control scales itself first, then its children, recursively down the tree. ScaleControls
    // on its own leaves this control's bounds and font alone.
    TControl::ChangeScale(multiplier, divisor);
    ScaleControls(multiplier, divisor);
}

void TWinControl::ScaleControls(int multiplier, int divisor) {
    // Copied: scaling must not depend on a child changing the list.
    const std::vector<TControl*> children = controls_;
    for (TControl* child : children) {
        child->ChangeScale(multiplier, divisor);
    }
}

void TWinControl::HandlePostedMessage(TMessageId) {}

void TWinControl::InsertControl(TControl* control) {
    // Does not set the child's parent_ or look for duplicates; SetParent does both jobs, by
    // updating parent_ and ignoring an unchanged parent.
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
    // Leaves the child's parent_ as it is, and does nothing if the control is not in the list.
    std::erase(controls_, control);
}

} // namespace ui
