#pragma once

// The standard controls: panel, group box, label, edit and labeled edit.

#include "platform/ui/Controls.h"

#include <functional>
#include <string>

namespace ui {

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

// A container with a bevel and a centred caption.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);

    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    void ApplyText(QWidget& view) override;

private:
    void ApplyBevel();
    TBevelCut bevelOuter_ = TBevelCut::bvRaised;
};

// A container with a captioned frame. Child positions are relative to the box's
// top-left corner, the caption included.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);

    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    void ApplyText(QWidget& view) override;
};

class TEdit;

// Static text. It has no window of its own: it is drawn by a QLabel inside its parent's
// window while that window exists, and resizes at once on a constraint change. A label
// names the edit it labels to a screen reader (its QLabel is the edit's buddy): a labeled
// edit's own label, or a caption ending in ':' just left of an edit on its row, as a form
// lays a field out ("Name:" beside its box).
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;

    // Whether this label names `edit`.
    virtual bool Labels(const TEdit& edit) const;

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    void ApplyText(QWidget& view) override;
    void WidgetCreated() override;

private:
    void ApplyTextFormat();
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TTextLayout layout_ = TTextLayout::tlTop;
    bool wordWrap_ = false;
};

// A single-line text box. OnChange runs after every change of the text, by the user or
// by the program.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override;
    void ApplyText(QWidget& view) override;
    void TextChanged() override;
    // The label that names this edit, drawn before it, becomes its buddy.
    void WidgetCreated() override;

private:
    TNotifyEvent onChange_;
};

class TLabeledEdit;

// The caption label of a TLabeledEdit: owned by the edit, placed by it, and sharing the
// edit's parent.
class TBoundLabel : public TLabel {
public:
    explicit TBoundLabel(TLabeledEdit& edit);
    ~TBoundLabel() override;

    // Only the size and font are scaled; the edit places the label.
    void ChangeScale(int multiplier, int divisor) override;
    // Its own edit, wherever it is placed.
    bool Labels(const TEdit& edit) const override;

protected:
    void BoundsChanged() override;

private:
    TLabeledEdit& edit_;
};

enum class TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// An edit with an attached caption label, EditLabel, kept beside the edit at
// LabelSpacing pixels.
class TLabeledEdit : public TEdit {
public:
    explicit TLabeledEdit(TComponent* owner);
    ~TLabeledEdit() override;

    TBoundLabel* EditLabel() const { return editLabel_; }
    TLabelPosition LabelPosition() const { return labelPosition_; }
    void SetLabelPosition(TLabelPosition value);
    int LabelSpacing() const { return labelSpacing_; }
    void SetLabelSpacing(int value);

    void SetParent(TWinControl* parent) override;
    void SetVisible(bool value) override;
    // The spacing scales with the rest, so the label stays where it was designed.
    void ChangeScale(int multiplier, int divisor) override;

    bool SetProperty(TLayoutReader& reader, std::string_view name,
                     const TLayoutValue& value) override;

    // Places the label by the edit's bounds, the label's size and the position setting.
    void PlaceLabel();

protected:
    void BoundsChanged() override;

private:
    friend class TBoundLabel;
    TBoundLabel* editLabel_ = nullptr;
    TLabelPosition labelPosition_ = TLabelPosition::lpAbove;
    int labelSpacing_ = 3;
};

} // namespace ui
