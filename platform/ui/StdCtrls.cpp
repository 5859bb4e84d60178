/*
 * Models the standard controls and mirrors their state into Qt widgets. Each control keeps its
 * settings in its own fields; CreateWidget makes the Qt widget, and ApplyText with the private
 * Apply helpers copies the model into it. Those helpers return early while View() is null, so a
 * setting can be stored before a widget exists. Layout values enter through SetProperty, which
 * handles a control's own names and hands the rest to its base class, while typing travels the
 * other way, from the QLineEdit into SetText. A labeled edit and its bound label refer to each
 * other, and a bounds change of either runs PlaceLabel.
 */
#include "platform/ui/StdCtrls.h"

#include "platform/system/MulDiv.h"
#include "platform/ui/Layout.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace ui {

namespace {

// The panel's window: a frame whose caption fills it, below the children.
class TPanelWidget : public QFrame {
public:
    explicit TPanelWidget(QWidget* parent)
        : QFrame(parent)
        , caption_(new QLabel(this)) {
        caption_->setAlignment(Qt::AlignCenter);
        // The caption covers the whole inside of the frame, so it has to sit at the bottom of the
        // stack or it would be drawn over the child widgets.
        caption_->lower();
    }
    QLabel& Caption() { return *caption_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        // contentsRect leaves out the frame's own width, so the caption does not paint over the
        // bevel.
        caption_->setGeometry(contentsRect());
    }

private:
    QLabel* caption_;
};

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// Makes `label`'s widget the buddy of `edit`'s when both are drawn: a screen reader then
// names the edit by the label's text (its '&' left out), and the label's mnemonic moves
// the focus to it.
void Link(const TLabel& label, const TEdit& edit) {
    // qobject_cast gives null for a null view as well, so a label without a widget ends here
    // quietly. Whichever side is created second calls this again with both present.
    auto* shown = qobject_cast<QLabel*>(label.View());
    if (shown && edit.View() && shown->parentWidget() == edit.View()->parentWidget()) {
        shown->setBuddy(edit.View());
    }
}

// The first control of type T beside `control` (under the same parent) that `matches`, or
// nothing. A label and its edit are linked by whichever of the two gets its widget last.
template <class T, class TMatches>
const T* SiblingWhere(const TControl& control, const TMatches& matches) {
    if (!control.Parent()) {
        return nullptr;
    }
    // The lowest index wins when several siblings match. Because of dynamic_cast, derived classes
    // count too: a search for TEdit also finds a TLabeledEdit, and one for TLabel also finds a
    // TBoundLabel.
    for (int i = 0; i < control.Parent()->ControlCount(); ++i) {
        if (const auto* sibling = dynamic_cast<const T*>(control.Parent()->Controls(i));
            sibling && matches(*sibling)) {
            return sibling;
        }
    }
    return nullptr;
}

} // namespace

// --- TPanel -----------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner) {
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut value) {
    if (value == bevelOuter_) {
        return;
    }
    bevelOuter_ = value;
    ApplyBevel();
}

QWidget* TPanel::CreateWidget(QWidget* parentWidget) {
    return new TPanelWidget(parentWidget);
}

void TPanel::ApplyText(QWidget& view) {
    // The cast relies on CreateWidget returning a TPanelWidget; a change to the widget class there
    // must be followed here and in ApplyBevel.
    auto& panel = static_cast<TPanelWidget&>(view);
    panel.Caption().setText(ToQString(Caption()));
    // A bevel chosen while there was no widget exists only in bevelOuter_; applying it along with
    // the text brings it to the widget.
    ApplyBevel();
}

void TPanel::ApplyBevel() {
    auto* panel = static_cast<TPanelWidget*>(View());
    if (!panel) {
        return;
    }
    switch (bevelOuter_) {
    case TBevelCut::bvNone:
        panel->setFrameStyle(QFrame::NoFrame);
        break;
    case TBevelCut::bvLowered:
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case TBevelCut::bvRaised:
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    }
}

// Returns true once a name has been handled here; otherwise the answer is the base class's. A
// value of the wrong kind, or a bevel name outside the table, raises an exception instead of
// returning false.
bool TPanel::SetProperty(TLayoutReader& reader, std::string_view name, const TLayoutValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString());
    } else if (name == "BevelOuter") {
        SetBevelOuter(value.AsEnum<TBevelCut>({{"bvNone", TBevelCut::bvNone},
                                               {"bvLowered", TBevelCut::bvLowered},
                                               {"bvRaised", TBevelCut::bvRaised}}));
    } else {
        return TWinControl::SetProperty(reader, name, value);
    }
    return true;
}

// --- TGroupBox --------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* owner)
    : TWinControl(owner) {
    SetBounds(0, 0, 185, 105);
}

QWidget* TGroupBox::CreateWidget(QWidget* parentWidget) {
    return new QGroupBox(parentWidget);
}

void TGroupBox::ApplyText(QWidget& view) {
    static_cast<QGroupBox&>(view).setTitle(ToQString(Caption()));
}

bool TGroupBox::SetProperty(TLayoutReader& reader, std::string_view name,
                            const TLayoutValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString());
        return true;
    }
    return TWinControl::SetProperty(reader, name, value);
}

// --- TLabel -----------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner)
    : TControl(owner) {
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetAlignment(TAlignment value) {
    alignment_ = value;
    ApplyTextFormat();
}

void TLabel::SetLayout(TTextLayout value) {
    layout_ = value;
    ApplyTextFormat();
}

void TLabel::SetWordWrap(bool value) {
    wordWrap_ = value;
    ApplyTextFormat();
}

QWidget* TLabel::CreateWidget(QWidget* parentWidget) {
    // Without a parent window there is nothing to draw into.
    return parentWidget ? new QLabel(parentWidget) : nullptr;
}

void TLabel::ApplyText(QWidget& view) {
    static_cast<QLabel&>(view).setText(ToQString(Caption()));
    ApplyTextFormat();
}

bool TLabel::Labels(const TEdit& edit) const {
    // Positions can be compared only under one parent. Two controls without a parent would also
    // compare equal, hence the separate null test.
    if (Parent() != edit.Parent() || Parent() == nullptr) {
        return false;
    }
    std::string_view caption = Caption();
    // Trailing spaces are dropped, so "Name: " still counts as a field label. A caption of spaces
    // alone ends up empty and is rejected before back() is called on it.
    while (!caption.empty() && caption.back() == ' ') {
        caption.remove_suffix(1);
    }
    if (caption.empty() || caption.back() != ':') {
        return false;
    }
    // Left of the edit on its row: its middle within the edit's height, its right edge no
    // further from the edit than the edit is high (in 64 bits: bounds set in code).
    const std::int64_t middle = std::int64_t{Top()} + Height() / 2;
    // For a label at 10,20 sized 65 x 17 and an edit at 80,18 with height 23, the middle is 28,
    // inside 18..40, and the gap is 80 - 75 = 5, within 0..23, so the label matches. With the edit
    // at 99 the gap is 24 and it does not. An overlapping label has a negative gap and is refused.
    const std::int64_t gap = std::int64_t{edit.Left()} - (std::int64_t{Left()} + Width());
    return middle >= edit.Top() && middle < std::int64_t{edit.Top()} + edit.Height() && gap >= 0 &&
           gap <= std::max(edit.Height(), 1);
}

void TLabel::WidgetCreated() {
    TControl::WidgetCreated();
    // Labels is virtual, so a bound label finds its own edit here while a plain label goes by
    // caption and position.
    if (const TEdit* edit =
            SiblingWhere<TEdit>(*this, [this](const TEdit& each) { return Labels(each); })) {
        Link(*this, *edit);
    }
}

void TLabel::ApplyTextFormat() {
    auto* label = static_cast<QLabel*>(View());
    if (!label) {
        return;
    }
    // Starts with no flags; one horizontal and one vertical flag are then combined, since
    // setAlignment replaces both at once.
    Qt::Alignment alignment;
    switch (alignment_) {
    case TAlignment::taLeftJustify:
        alignment = Qt::AlignLeft;
        break;
    case TAlignment::taRightJustify:
        alignment = Qt::AlignRight;
        break;
    case TAlignment::taCenter:
        alignment = Qt::AlignHCenter;
        break;
    }
    switch (layout_) {
    case TTextLayout::tlTop:
        alignment |= Qt::AlignTop;
        break;
    case TTextLayout::tlCenter:
        alignment |= Qt::AlignVCenter;
        break;
    case TTextLayout::tlBottom:
        alignment |= Qt::AlignBottom;
        break;
    }
    label->setAlignment(alignment);
    label->setWordWrap(wordWrap_);
}

bool TLabel::SetProperty(TLayoutReader& reader, std::string_view name, const TLayoutValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString());
    } else if (name == "Alignment") {
        SetAlignment(value.AsEnum<TAlignment>({{"taLeftJustify", TAlignment::taLeftJustify},
                                               {"taRightJustify", TAlignment::taRightJustify},
                                               {"taCenter", TAlignment::taCenter}}));
    } else if (name == "Layout") {
        SetLayout(value.AsEnum<TTextLayout>({{"tlTop", TTextLayout::tlTop},
                                             {"tlCenter", TTextLayout::tlCenter},
                                             {"tlBottom", TTextLayout::tlBottom}}));
    } else if (name == "WordWrap") {
        SetWordWrap(value.AsBool());
    } else {
        return TControl::SetProperty(reader, name, value);
    }
    return true;
}

// --- TEdit ------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner)
    : TWinControl(owner) {
    SetBounds(0, 0, 121, 23);
}

QWidget* TEdit::CreateWidget(QWidget* parentWidget) {
    // textEdited reports only the user's edits, not setText, so text written by ApplyText does not
    // come back into the model. The widget is also the connection's context object, so the
    // connection ends with it.
    auto* edit = new QLineEdit(parentWidget);
    // The user's typing goes into the model; the model then changes nothing on the
    // widget, which already shows that text.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     Guarded([this](const QString& text) { SetText(text.toStdString()); }));
    return edit;
}

void TEdit::WidgetCreated() {
    TWinControl::WidgetCreated();
    // Mirrors TLabel::WidgetCreated with the roles swapped: the label still decides, and this edit
    // is the candidate.
    if (const TLabel* label = SiblingWhere<TLabel>(
            *this, [this](const TLabel& each) { return each.Labels(*this); })) {
        Link(*label, *this);
    }
}

void TEdit::ApplyText(QWidget& view) {
    auto& edit = static_cast<QLineEdit&>(view);
    const QString text = ToQString(Text());
    // setText moves the cursor to the end and clears the selection and undo history, so writing
    // back the same text during typing would disturb the user.
    if (edit.text() != text) {
        edit.setText(text);
    }
}

void TEdit::TextChanged() {
    TWinControl::TextChanged();
    // Calling an empty std::function throws, so an edit without a handler is skipped.
    if (onChange_) {
        onChange_(this);
    }
}

bool TEdit::SetProperty(TLayoutReader& reader, std::string_view name, const TLayoutValue& value) {
    if (name == "Text") {
        SetText(value.AsString());
    } else if (name == "OnChange") {
        SetOnChange(reader.Handler<TNotifyEvent>(value));
    } else {
        return TWinControl::SetProperty(reader, name, value);
    }
    return true;
}

// --- TBoundLabel ------------------------------------------------------------------------

TBoundLabel::TBoundLabel(TLabeledEdit& edit)
    : TLabel(&edit)
    , edit_(edit) {
    SetName("SubLabel");
}

TBoundLabel::~TBoundLabel() {
    // The parent may free the label before the edit; the edit must not keep it then.
    edit_.editLabel_ = nullptr;
}

// Identity replaces the caption and position test, so the label names its edit even without a
// colon or when placed above it.
bool TBoundLabel::Labels(const TEdit& edit) const {
    return &edit == &edit_;
}

// Scaling the position here as well would compete with PlaceLabel, which derives it from the
// edit's bounds.
void TBoundLabel::ChangeScale(int multiplier, int divisor) {
    ScaleSizeAndFont(multiplier, divisor);
}

void TBoundLabel::BoundsChanged() {
    TLabel::BoundsChanged();
    // PlaceLabel sets this label's bounds again. The second pass computes the same position, so
    // the recursion depends on SetBounds not reporting unchanged bounds.
    edit_.PlaceLabel();
}

// --- TLabeledEdit -----------------------------------------------------------------------

TLabeledEdit::TLabeledEdit(TComponent* owner)
    : TEdit(owner)
    , editLabel_(new TBoundLabel(*this)) {
    // Virtual calls made in a base constructor do not reach the overrides of this class or of
    // TBoundLabel, so the first placement is made explicitly.
    PlaceLabel();
}

TLabeledEdit::~TLabeledEdit() {
    // Freed here, while the edit is still whole, so the label can detach itself.
    delete editLabel_;
}

void TLabeledEdit::SetLabelPosition(TLabelPosition value) {
    labelPosition_ = value;
    PlaceLabel();
}

void TLabeledEdit::SetLabelSpacing(int value) {
    labelSpacing_ = value;
    PlaceLabel();
}

void TLabeledEdit::SetParent(TWinControl* parent) {
    TEdit::SetParent(parent);
    // The pointer is null once the label has been freed ahead of the edit, because its destructor
    // clears it.
    if (editLabel_) {
        editLabel_->SetParent(parent);
    }
}

void TLabeledEdit::SetVisible(bool value) {
    TEdit::SetVisible(value);
    if (editLabel_) {
        editLabel_->SetVisible(value);
    }
}

void TLabeledEdit::ChangeScale(int multiplier, int divisor) {
    // Scaled before the bounds, because a bounds change runs PlaceLabel, which must already see
    // the new spacing. Doubling turns 3 into 6.
    labelSpacing_ = sys::MulDivSaturated(labelSpacing_, multiplier, divisor);
    TEdit::ChangeScale(multiplier, divisor);
}

void TLabeledEdit::BoundsChanged() {
    TEdit::BoundsChanged();
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
    if (!editLabel_) {
        return; // still being built
    }
    // In 64 bits: a spacing or bounds set in code may be anything.
    const std::int64_t w = editLabel_->Width();
    const std::int64_t h = editLabel_->Height();
    std::int64_t left = Left();
    std::int64_t top = Top();
    // With an edit at 100,50 sized 121 x 23, a label of 65 x 17 and spacing 3, the label goes to
    // 100,30 above, 100,76 below, 32,53 on the left and 224,53 on the right. A label taller than
    // the edit gets a negative offset and sticks out on both sides.
    switch (labelPosition_) {
    case TLabelPosition::lpAbove:
        top = top - h - labelSpacing_;
        break;
    case TLabelPosition::lpBelow:
        top = top + Height() + labelSpacing_;
        break;
    case TLabelPosition::lpLeft:
        left = left - w - labelSpacing_;
        top = top + (Height() - h) / 2;
        break;
    case TLabelPosition::lpRight:
        left = left + Width() + labelSpacing_;
        top = top + (Height() - h) / 2;
        break;
    }
    // Positions beyond 32 bits are clamped to the limit instead of wrapping round; the label's
    // size is passed through unchanged.
    editLabel_->SetBounds(sys::SaturateToInt32(left), sys::SaturateToInt32(top),
                          editLabel_->Width(), editLabel_->Height());
}

bool TLabeledEdit::SetProperty(TLayoutReader& reader, std::string_view name,
                               const TLayoutValue& value) {
    constexpr std::string_view labelPrefix = "EditLabel.";
    // "EditLabel.Caption" reaches the label as "Caption". The label's answer is final: a name it
    // refuses is not tried on the edit.
    if (name.starts_with(labelPrefix)) {
        return editLabel_->SetProperty(reader, name.substr(labelPrefix.size()), value);
    }
    if (name == "LabelPosition") {
        SetLabelPosition(value.AsEnum<TLabelPosition>({{"lpAbove", TLabelPosition::lpAbove},
                                                       {"lpBelow", TLabelPosition::lpBelow},
                                                       {"lpLeft", TLabelPosition::lpLeft},
                                                       {"lpRight", TLabelPosition::lpRight}}));
    } else if (name == "LabelSpacing") {
        SetLabelSpacing(value.AsInt(-MaxLayoutPosition, MaxLayoutPosition));
    } else {
        return TEdit::SetProperty(reader, name, value);
    }
    return true;
}

} // namespace ui
