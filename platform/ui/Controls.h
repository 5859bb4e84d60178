#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

class QWidget;

namespace ui {

// A component owns the components created with it as owner and frees them when it is
// freed; a component freed on its own first leaves its owner's list.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    TComponent* FindComponent(std::string_view name) const;

    // Frees every owned component, the last created first.
    void DestroyComponents();

    // True while the component is being built from its stored layout.
    bool Loading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    // Ends the loading state and lets the component settle (see Loaded).
    void EndLoading();

protected:
    // Called once loading has ended.
    virtual void Loaded() {}

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::string name_;
    bool loading_ = false;
};

// One size limit in pixels, 0 meaning no limit.
using TConstraintSize = std::int32_t;
inline constexpr std::int64_t MaxConstraintSize = 2147483647;

class TControl;

// The four size constraints of one control. Owned by the control, created and freed
// with it, and never replaced.
class TSizeConstraints {
public:
    enum class TIndex { MaxHeight = 0, MaxWidth = 1, MinHeight = 2, MinWidth = 3 };

    explicit TSizeConstraints(TControl& control)
        : control_(control) {}
    TSizeConstraints(const TSizeConstraints&) = delete;
    TSizeConstraints& operator=(const TSizeConstraints&) = delete;

    TConstraintSize MaxHeight() const { return Get(TIndex::MaxHeight); }
    TConstraintSize MaxWidth() const { return Get(TIndex::MaxWidth); }
    TConstraintSize MinHeight() const { return Get(TIndex::MinHeight); }
    TConstraintSize MinWidth() const { return Get(TIndex::MinWidth); }

    // Writing a value outside 0..2147483647 raises ERangeError and changes nothing.
    void SetMaxHeight(std::int64_t value) { Set(TIndex::MaxHeight, value); }
    void SetMaxWidth(std::int64_t value) { Set(TIndex::MaxWidth, value); }
    void SetMinHeight(std::int64_t value) { Set(TIndex::MinHeight, value); }
    void SetMinWidth(std::int64_t value) { Set(TIndex::MinWidth, value); }

    TConstraintSize Get(TIndex index) const { return values_[static_cast<int>(index)]; }

    // The shared setter: an unchanged value does nothing at all; otherwise the value is
    // stored, a partner it would cross is dragged along, and the control is notified.
    void Set(TIndex index, std::int64_t value);

    // Copies the four values of another constraints object into this one; one
    // notification when anything changed.
    void Assign(const TSizeConstraints& source);

    TControl& Control() const { return control_; }

private:
    void Change();

    TControl& control_;
    TConstraintSize values_[4] = {0, 0, 0, 0};
};

class TWinControl;

// A visual element with bounds, a parent and its own size constraints. This base is a
// control without a native window (a label); TWinControl adds the window.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    // Sets position and size; the size is kept within the constraints.
    void SetBounds(int left, int top, int width, int height);

    TSizeConstraints& Constraints() { return constraints_; }
    const TSizeConstraints& Constraints() const { return constraints_; }
    // Copies the values into this control's own constraints object.
    void SetConstraints(const TSizeConstraints& value) { constraints_.Assign(value); }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);

    // Whether the control is windowed, i.e. a TWinControl.
    virtual bool IsWindowed() const { return false; }

protected:
    friend class TSizeConstraints;
    // The constraints' change notification: applies the current size again under the new
    // constraints, unless the control is loading or cannot resize yet.
    virtual void ConstraintsChanged();
    // Whether a constraint change resizes the control now: at once for a control
    // without a window.
    virtual bool CanResizeNow() const { return true; }
    // Called after the bounds changed, so that a window can mirror them.
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}

private:
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    TSizeConstraints constraints_{*this};
};

// A control that owns a native window (a Qt widget), created when first needed.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    bool IsWindowed() const override { return true; }

    // Whether the native window exists.
    bool HandleAllocated() const { return !widget_.isNull(); }
    // The native window, created (with the parent's) when it does not exist yet.
    QWidget* Handle();
    void HandleNeeded() { Handle(); }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }

protected:
    // Makes the Qt widget of this control; `parentWidget` is the parent's window or null.
    virtual QWidget* CreateWidget(QWidget* parentWidget);
    // Called once the widget exists, to mirror the model onto it.
    virtual void WidgetCreated() {}
    void DestroyHandle();

    bool CanResizeNow() const override { return HandleAllocated(); }
    void BoundsChanged() override;
    void VisibleChanged() override;

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    QPointer<QWidget> widget_;
    std::vector<TControl*> controls_;
};

} // namespace ui
