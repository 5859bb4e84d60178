#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace ui {

class TLayoutReader;
struct TLayoutValue;

// Root of the class hierarchy: a polymorphic object that knows its class name.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    // The class name without namespace, as the stored layouts name classes ("TPanel").
    std::string ClassName() const;
};

// A component owns the components created with it as owner and frees them when it is
// freed; a component freed on its own first leaves its owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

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
    // Leaves the loading state without settling: the load failed.
    void AbortLoading() { loading_ = false; }

    // Sets one property read from a stored layout. Returns false for a property the
    // class does not have; raises for a value that does not fit.
    virtual bool SetProperty(TLayoutReader& reader, std::string_view name,
                             const TLayoutValue& value);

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

// Font styles, combinable.
enum TFontStyle : unsigned { fsBold = 1u, fsItalic = 2u, fsUnderline = 4u };

class TWinControl;

// A visual element with bounds, a parent, a caption, a font and its own size
// constraints. This base is a control without a native window (a label): it is shown
// through a Qt widget inside its parent's window while that window exists. TWinControl
// adds a window of its own.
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
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);

    // The text the control shows: a caption for labels, panels and forms, the edited
    // text for edits (one storage, as both are the control's text).
    const std::string& Caption() const { return text_; }
    void SetCaption(std::string value);
    const std::string& Text() const { return text_; }
    void SetText(std::string value) { SetCaption(std::move(value)); }

    // Font height in pixels, negative as in the stored layouts (character height without
    // internal leading); 0 means the parent's font.
    int FontHeight() const { return fontHeight_; }
    void SetFontHeight(int value);
    void SetFontStyles(unsigned value);

    // Whether the control is windowed, i.e. a TWinControl.
    virtual bool IsWindowed() const { return false; }

    // The Qt widget that shows the control now, or null.
    QWidget* View() const { return view_; }

    // Rescales position, size and font by multiplier / divisor (load-time density
    // scaling). Right and bottom edges are scaled as edges, so controls that touch stay
    // touching. Size constraints are not touched.
    virtual void ChangeScale(int multiplier, int divisor);

    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;

protected:
    // Scales width, height and font but keeps the position: for a control placed by
    // something else (a window on the screen, a label beside its edit).
    void ScaleSizeAndFont(int multiplier, int divisor);
    // Scales the font height, unless it is the parent's (0).
    void ScaleFont(int multiplier, int divisor);

    friend class TSizeConstraints;
    friend class TWinControl;
    // The constraints' change notification: applies the current size again under the new
    // constraints, unless the control is loading or cannot resize yet.
    virtual void ConstraintsChanged();
    // Whether a constraint change resizes the control now: at once for a control
    // without a window.
    virtual bool CanResizeNow() const { return true; }

    // Makes the Qt widget that shows this control; `parentWidget` is the parent's window
    // (null for a top-level window). A control without a view returns null.
    virtual QWidget* CreateWidget(QWidget* parentWidget);
    // Called once the widget exists and mirrors the model.
    virtual void WidgetCreated() {}
    // Called by the parent once the parent's window exists.
    virtual void ParentWindowCreated(QWidget* parentWidget);
    // Makes `widget` this control's view and mirrors the whole model onto it.
    void AttachView(QWidget* widget);
    void DestroyView();

    // Change hooks; the defaults mirror the model onto the view.
    virtual void BoundsChanged();
    virtual void VisibleChanged();
    virtual void TextChanged();
    // Pushes the text onto the view (setText, setTitle, setWindowTitle...).
    virtual void ApplyText(QWidget& view);
    void ApplyFont();

private:
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    int fontHeight_ = 0;
    unsigned fontStyles_ = 0;
    std::string text_;
    QPointer<QWidget> view_;
    TSizeConstraints constraints_{*this};
};

// Requests posted to a window through the application object's queue.
enum class TMessageId { Release };

// A control that owns a native window (a Qt widget), created when first needed. When its
// window is created, the windows and views of its child controls are created too.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    bool IsWindowed() const override { return true; }

    // Whether the native window exists.
    bool HandleAllocated() const { return View() != nullptr; }
    // The native window, created (with the parent's) when it does not exist yet.
    QWidget* Handle();
    void HandleNeeded() { Handle(); }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }

    void ChangeScale(int multiplier, int divisor) override;

    // Handles a request posted to this control's window (see TApplication::Post).
    virtual void HandlePostedMessage(TMessageId message);

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    // Prepares a freshly made widget before the model is mirrored onto it.
    virtual void PrepareWidget(QWidget& /*widget*/) {}
    void ParentWindowCreated(QWidget* parentWidget) override;
    void DestroyHandle() { DestroyView(); }
    // Rescales every child control (ChangeScale of each).
    void ScaleControls(int multiplier, int divisor);

    bool CanResizeNow() const override { return HandleAllocated(); }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> controls_;
};

// Hands an exception that left our code inside a Qt call (event, signal, slot, timer)
// to the application object's handler, or to the runtime's reporter when there is no
// application object. Never throws.
void HandleEventException(const std::exception_ptr& error) noexcept;

// Every place where Qt calls our code runs it through this: exceptions never travel
// through Qt's event loop.
template <class F> void CallGuarded(F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
    } catch (...) {
        HandleEventException(std::current_exception());
    }
}

// Whether `F` can serve a call with arguments `A`: taking them, or taking none (a timer's
// private signal tag is dropped).
template <class F, class... A>
concept ServesCall = std::is_invocable_v<F&, A...> || std::is_invocable_v<F&>;

// A function of its own, not a lambda: clang 14 checks the discarded branch of an
// `if constexpr` inside a lambda nested in a generic lambda, and `fn()` may not compile.
template <class F, class... A> void CallWithWhatItTakes(F& fn, A&&... args) {
    if constexpr (std::is_invocable_v<F&, A...>) {
        fn(std::forward<A>(args)...);
    } else {
        fn();
    }
}

// Wraps a callable for Qt (a slot, a timer): the wrapper runs it through CallGuarded. It
// accepts only argument lists it can serve, as Qt probes a slot with fewer arguments.
template <class F> auto Guarded(F fn) {
    return [fn = std::move(fn)]<class... A>(
               A && ... args) mutable noexcept -> void requires ServesCall<F, A...> {
        CallGuarded([&] { CallWithWhatItTakes(fn, std::forward<A>(args)...); });
    };
}

} // namespace ui
