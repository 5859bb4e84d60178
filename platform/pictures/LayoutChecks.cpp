/*
 * Reads a form into a tree of TCheckedControl values and judges that tree, so measuring and
 * checking stay apart. ControlTree makes sure of the window first, then hands over to one of two
 * readers: Checked for the platform's controls, CheckedWidget with AddDeclaredWidgets for the
 * widgets of a Qt Designer form. Both fill the same fields under the same conventions (0 for no
 * limit, an empty Text for nothing to measure), so TChecker need not know which one ran. TChecker
 * walks the tree from the root down and collects warnings until its limit. TLayoutWarning::Text
 * and ParseLayoutWarning write and read one sentence format and must change together.
 */
#include "platform/pictures/LayoutChecks.h"

#include "platform/pictures/FormPicture.h"
#include "platform/system/NumberText.h"
#include "platform/ui/StdCtrls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace pictures {

namespace {

std::string Size(int width, int height) {
    return std::to_string(width) + " × " + std::to_string(height) + " px";
}

// A group box's title sits between the frame's corners, a margin from each.
QSize GroupTitleNeeds(const QWidget& box, const QString& title) {
    const QFontMetrics metrics = box.fontMetrics();
    // The style's left margin stands for both sides: a title 60 px wide with a margin of 9 needs
    // 78 px.
    const int margin = box.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    return {metrics.horizontalAdvance(title) + 2 * margin, metrics.height()};
}

// --- The platform's controls -------------------------------------------------------------

// Labels and panel captions draw their caption in their bounds, group boxes in their
// frame's top edge; an edit scrolls its text, so it is never clipped.
QSize TextNeedsOf(const ui::TControl& control) {
    // The view is used without a test, so a control may come here only once it has one; Checked
    // sees to that.
    const QWidget* view = control.View();
    const QString text = QString::fromStdString(control.Caption());
    const QFontMetrics metrics = view->fontMetrics();
    if (const auto* label = dynamic_cast<const ui::TLabel*>(&control)) {
        if (label->WordWrap()) {
            // The width is held to at least 1 so that a control of no width still gives a
            // rectangle to wrap in; the height is merely more than a caption will fill. A single
            // word wider than the control is not broken, so it shows up as a width that does not
            // fit.
            const QRect wrapped = metrics.boundingRect(
                QRect(0, 0, std::max(control.Width(), 1), 1 << 20), Qt::TextWordWrap, text);
            return wrapped.size();
        }
        return {metrics.horizontalAdvance(text), metrics.height()};
    }
    if (dynamic_cast<const ui::TPanel*>(&control)) {
        return {metrics.horizontalAdvance(text), metrics.height()};
    }
    if (dynamic_cast<const ui::TGroupBox*>(&control)) {
        return GroupTitleNeeds(*view, text);
    }
    // A default QSize is invalid (-1 × -1), which tells Checked that this kind of control has no
    // text to check.
    return {};
}

// Reads one control and, by recursion, the visible ones below it. The form itself is put at 0, 0
// whatever its own Left and Top, while children keep their position in their parent.
TCheckedControl Checked(const ui::TControl& control, bool isForm) {
    TCheckedControl checked;
    checked.Name = ControlName(control);
    checked.Bounds = isForm
                         ? QRect(0, 0, control.Width(), control.Height())
                         : QRect(control.Left(), control.Top(), control.Width(), control.Height());
    const ui::TSizeConstraints& limits = control.Constraints();
    checked.Minimum = QSize(limits.MinWidth(), limits.MinHeight());
    checked.Maximum = QSize(limits.MaxWidth(), limits.MaxHeight());
    checked.SizeMayLag = control.IsWindowed();
    if (control.View() && !control.Caption().empty()) {
        checked.TextNeeds = TextNeedsOf(control);
        // Text is set only along with a valid TextNeeds; CheckText relies on this and tests Text
        // alone.
        if (checked.TextNeeds.isValid()) {
            checked.Text = control.Caption();
        }
    }
    if (const auto* container = dynamic_cast<const ui::TWinControl*>(&control)) {
        for (int i = 0; i < container->ControlCount(); ++i) {
            const ui::TControl& child = *container->Controls(i);
            // A hidden control is left out with all it holds, even children that are themselves
            // marked visible.
            if (child.Visible()) {
                checked.Children.push_back(Checked(child, false));
            }
        }
    }
    return checked;
}

// --- The widgets of a Qt Designer form ----------------------------------------------------

int WidgetLimit(int size) {
    // Qt gives a widget without a maximum the size QWIDGETSIZE_MAX; the tree says 0 for that, as
    // the platform's constraints do.
    return size >= QWIDGETSIZE_MAX ? 0 : size;
}

// What the text of the widgets that draw one within their bounds needs: the text, and the
// widget's frame, margins, indicator and icon around the area the style gives the text.
// Other widgets (edits, lists, views) scroll or elide theirs.
void MeasureWidgetText(const QWidget& widget, TCheckedControl& checked) {
    // Each early return leaves Text empty, and CheckText then passes the widget over.
    const QFontMetrics metrics = widget.fontMetrics();
    QString text;
    QSize around;
    QSize needs;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            return; // rich text lays itself out: left unchecked
        }
        // What the label loses to its frame and margins, added to the text's size at the end. A
        // label 100 px wide with a contents rectangle of 98 and a margin of 2 loses 2 + 4 = 6 px,
        // so a text of 97 px needs 103 and is clipped.
        around = widget.size() - widget.contentsRect().size() +
                 QSize(2 * label->margin(), 2 * label->margin());
        // With a buddy, QLabel takes "&" as the mark of a shortcut and does not draw it, so
        // "&Name" is measured as "Name"; without one the "&" is drawn and counts.
        const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
        if (label->wordWrap()) {
            // Wrapped at the width left inside frame and margin, the same amounts that `around`
            // adds back; were the two to differ, a text that just fits would be reported.
            const int width = std::max(1, widget.contentsRect().width() - 2 * label->margin());
            needs =
                metrics.boundingRect(QRect(0, 0, width, 1 << 20), flags | Qt::TextWordWrap, text)
                    .size();
        } else {
            needs = metrics.size(flags, text);
        }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        // The style is asked for the part that suits the kind of button, since a check box or
        // radio button gives up room to its indicator.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(&widget)) {
            contents = QStyle::SE_CheckBoxContents;
        } else if (qobject_cast<const QRadioButton*>(&widget)) {
            contents = QStyle::SE_RadioButtonContents;
        } else if (!qobject_cast<const QPushButton*>(&widget)) {
            return; // a tool button is mostly its icon
        }
        text = button->text();
        if (text.isEmpty()) {
            return;
        }
        QStyleOptionButton option;
        // Takes over the widget's rectangle, state and font, from which the style works out the
        // contents area; it has to come before subElementRect.
        option.initFrom(&widget);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect area = widget.style()->subElementRect(contents, &option, &widget);
        // The button's room outside its contents. A button of 80 × 24 px with contents of 72 × 16
        // has 8 × 8 around, so a text of 70 × 14 needs 78 × 22 and fits.
        around = widget.size() - area.size();
        needs = metrics.size(Qt::TextShowMnemonic, text);
        // A push button's icon shares the contents area with the text: a text of 40 px beside an
        // icon of 16 needs 60.
        if (!button->icon().isNull() && contents == QStyle::SE_PushButtonContents) {
            needs += QSize(button->iconSize().width() + 4, 0);
        }
    } else if (const auto* box = qobject_cast<const QGroupBox*>(&widget)) {
        text = box->title();
        if (text.isEmpty()) {
            return;
        }
        // Returns without the sum below: the title's margins are already counted, and `around`,
        // never set here, is -1 × -1 and would take a pixel off each side.
        checked.Text = text.toStdString();
        checked.TextNeeds = GroupTitleNeeds(widget, text);
        return;
    } else {
        return;
    }
    checked.Text = text.toStdString();
    checked.TextNeeds = needs + around;
}

bool Declared(const QWidget& widget) {
    // Widgets without a name of their own, such as a tab widget's "qt_tabwidget_stackedwidget",
    // are not reported, but the search goes on through them.
    const QString name = widget.objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Declared ahead because CheckedWidget and AddDeclaredWidgets call each other, one step down the
// widget tree at a time.
TCheckedControl CheckedWidget(const QWidget& widget, const QWidget& window, bool isForm);

// The declared widgets below `widget` (through undeclared ones, as a tab widget's pages
// lie in its inner stack), each placed in `holder`'s coordinates.
void AddDeclaredWidgets(const QWidget& widget, const QWidget& holder, const QWidget& window,
                        TCheckedControl& into) {
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // isVisibleTo asks whether the child would show if the window did, so a form that was
        // never shown still has its widgets checked; isVisible would leave them all out. A child
        // that is a window of its own has no place in the form's layout.
        if (!child || child->isWindow() || !child->isVisibleTo(&window)) {
            continue;
        }
        if (!Declared(*child)) {
            // `holder` stays the same here, so what lies below an undeclared widget becomes a
            // child of the nearest declared one above.
            AddDeclaredWidgets(*child, holder, window, into);
            continue;
        }
        TCheckedControl checked = CheckedWidget(*child, window, false);
        // CheckedWidget took the position from geometry(), which counts from the direct parent.
        // With undeclared widgets in between that is the wrong origin: a page at 0, 0 in a stack
        // at 2, 30 belongs at 2, 30 of its holder. mapTo needs `holder` to be an ancestor, which
        // the descent from it ensures.
        checked.Bounds.moveTopLeft(child->mapTo(&holder, QPoint(0, 0)));
        // Looks from the direct parent up to and including `holder`, no further: a widget deeper
        // inside a scrolled page is still held to the bounds of its own holder.
        for (const QWidget* above = child->parentWidget(); above && !checked.Scrolls;
             above = above == &holder ? nullptr : above->parentWidget()) {
            checked.Scrolls = qobject_cast<const QAbstractScrollArea*>(above) != nullptr;
        }
        into.Children.push_back(std::move(checked));
    }
}

TCheckedControl CheckedWidget(const QWidget& widget, const QWidget& window, bool isForm) {
    TCheckedControl checked;
    checked.Name = widget.objectName().toStdString();
    checked.Bounds = isForm ? widget.rect() : widget.geometry();
    checked.Minimum =
        QSize(WidgetLimit(widget.minimumWidth()), WidgetLimit(widget.minimumHeight()));
    checked.Maximum =
        QSize(WidgetLimit(widget.maximumWidth()), WidgetLimit(widget.maximumHeight()));
    // SizeMayLag is left false, so unlike the platform's windowed controls these widgets have
    // their constraints checked.
    MeasureWidgetText(widget, checked);
    AddDeclaredWidgets(widget, widget, window, checked);
    return checked;
}

// --- The checks ---------------------------------------------------------------------------

class TChecker {
public:
    TChecker(const std::string& form, int density)
        : form_(form)
        , density_(density) {}

    // The root has no parent to leave and no siblings to overlap, so only its constraints are
    // checked. The warnings are moved out, so a checker serves for one run.
    std::vector<TLayoutWarning> Run(const TCheckedControl& tree) {
        CheckConstraints(tree);
        CheckChildren(tree);
        return std::move(warnings_);
    }

private:
    void Warn(TLayoutProblem problem, const TCheckedControl& control, std::string detail) {
        // This test has to come before Full(): with 1000 findings kept, the next becomes the
        // closing entry, number 1001, and those after it are dropped. The closing entry keeps the
        // problem and control of the finding it replaces.
        if (warnings_.size() == MaxLayoutWarnings) {
            // The last one says that the list stops, not what it would have said.
            detail = "and more: the checks stop at " + std::to_string(MaxLayoutWarnings) +
                     " findings of one form";
        } else if (Full()) {
            return;
        }
        warnings_.push_back({problem, form_, control.Name, density_, std::move(detail)});
    }

    void CheckChildren(const TCheckedControl& parent) {
        const std::vector<TCheckedControl>& shown = parent.Children;
        const std::vector<std::vector<std::size_t>> overlapping = OverlappingLater(shown);
        for (std::size_t i = 0; i < shown.size() && !Full(); ++i) {
            const TCheckedControl& control = shown[i];
            CheckText(control);
            CheckInside(control, parent);
            CheckConstraints(control);
            // The list holds later siblings only, so a pair is reported once, under the earlier
            // control.
            for (const std::size_t j : overlapping[i]) {
                CheckOverlap(control, shown[j]);
            }
            CheckChildren(control);
        }
    }

    // For each sibling, the later ones it overlaps, in order. Swept along the axis on which
    // their starts differ most, so that a form of thousands of controls in a row or a column
    // compares each with its neighbours only; no more pairs than the findings a form keeps.
    std::vector<std::vector<std::size_t>>
    OverlappingLater(const std::vector<TCheckedControl>& shown) const {
        std::vector<std::vector<std::size_t>> later(shown.size());
        std::vector<std::size_t> order(shown.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Counts the different starts along one axis; std::unique drops only neighbours that are
        // equal, hence the sort.
        const auto distinct = [&](auto start) {
            std::vector<int> starts;
            for (const TCheckedControl& control : shown) {
                starts.push_back(start(control.Bounds));
            }
            std::sort(starts.begin(), starts.end());
            return std::unique(starts.begin(), starts.end()) - starts.begin();
        };
        // A column of 1000 controls has one left and 1000 tops, so it is swept by top; swept by
        // left, all of them would start together and each would be compared with each.
        const bool byLeft = distinct([](const QRect& r) { return r.left(); }) >=
                            distinct([](const QRect& r) { return r.top(); });
        const auto start = [&](std::size_t i) {
            return std::int64_t{byLeft ? shown[i].Bounds.left() : shown[i].Bounds.top()};
        };
        // The end is the first pixel past the control, in 64 bits because position plus width may
        // exceed an int.
        const auto end = [&](std::size_t i) {
            const QRect& r = shown[i].Bounds;
            return byLeft ? std::int64_t{r.left()} + r.width() : std::int64_t{r.top()} + r.height();
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return start(a) < start(b); });
        std::size_t pairs = 0;
        // The limit is looked at between controls, so the comparisons of one already begun are
        // finished.
        for (std::size_t a = 0; a < order.size() && pairs <= MaxLayoutWarnings; ++a) {
            const std::size_t i = order[a];
            // Sorted by start, so the first control that starts at or past the end of `i` rules
            // out all after it. One from 0 to 10 is not compared with one that starts at 10: they
            // touch but share no pixel.
            for (std::size_t b = a + 1; b < order.size() && start(order[b]) < end(i); ++b) {
                const std::size_t j = order[b];
                if (shown[i].Bounds.intersects(shown[j].Bounds)) {
                    // Filed by sibling order, not by sweep order: if sibling 4 is met before
                    // sibling 2, the entry is 4 in the list of 2.
                    later[std::min(i, j)].push_back(std::max(i, j));
                    ++pairs;
                }
            }
        }
        for (std::vector<std::size_t>& list : later) {
            // The sweep adds entries by position; sorting them makes the warnings follow the order
            // of the siblings.
            std::sort(list.begin(), list.end());
        }
        return later;
    }

    // True only once the closing entry is in, at 1001; at 1000 one more Warn must still get
    // through to add it.
    bool Full() const { return warnings_.size() > MaxLayoutWarnings; }

    void CheckText(const TCheckedControl& control) {
        if (control.Text.empty()) {
            return;
        }
        const int width = control.Bounds.width();
        const int height = control.Bounds.height();
        // One side too small is enough, and an exact fit passes: a need of 131 × 18 px in 110 × 30
        // is clipped by its width alone.
        if (control.TextNeeds.width() > width || control.TextNeeds.height() > height) {
            Warn(TLayoutProblem::ClippedText, control,
                 "\"" + control.Text + "\" needs " +
                     Size(control.TextNeeds.width(), control.TextNeeds.height()) + ", has " +
                     Size(width, height));
        }
    }

    // By the edges, not QRect::contains, which holds no empty rectangle inside another: a
    // 0 × 0 control within its parent is inside it.
    void CheckInside(const TCheckedControl& control, const TCheckedControl& parent) {
        if (control.Scrolls) {
            return;
        }
        std::string detail;
        // Gathers every edge that is crossed into one warning. A control at left -3 and 120 px
        // wide in a parent of 100 gives "3 px past the left, 17 px past the right".
        const auto add = [&](std::int64_t beyond, const char* edge) {
            if (beyond > 0) {
                detail +=
                    (detail.empty() ? "" : ", ") + std::to_string(beyond) + " px past the " + edge;
            }
        };
        const QRect& bounds = control.Bounds;
        const int parentWidth = parent.Bounds.width();
        const int parentHeight = parent.Bounds.height();
        add(-std::int64_t{bounds.left()}, "left");
        add(-std::int64_t{bounds.top()}, "top");
        add(std::int64_t{bounds.left()} + bounds.width() - parentWidth, "right");
        add(std::int64_t{bounds.top()} + bounds.height() - parentHeight, "bottom");
        if (detail.empty()) {
            return;
        }
        Warn(TLayoutProblem::OutsideParent, control,
             detail + " of " + parent.Name + "'s client area (" + Size(parentWidth, parentHeight) +
                 ")");
    }

    void CheckOverlap(const TCheckedControl& a, const TCheckedControl& b) {
        const QRect common = a.Bounds.intersected(b.Bounds);
        // QRect::intersects can hold for a control with some height but no width; the common area
        // is then empty and there is nothing to report.
        if (common.isEmpty()) {
            return;
        }
        Warn(TLayoutProblem::Overlap, a,
             "overlaps " + b.Name + " by " + Size(common.width(), common.height()) + " at (" +
                 std::to_string(common.left()) + ", " + std::to_string(common.top()) + ")");
    }

    // Only sizes the control could have taken. Every resize keeps within the constraints, and
    // a control without a window of its own applies a change of them at once, so one outside
    // them was loaded so from its layout: a fault of the layout. A windowed control applies a
    // change only while its window exists and keeps its size until its next resize when the
    // constraints change before (its window made later, here or for its picture, does not
    // resize it): by design, so it is left out.
    void CheckConstraints(const TCheckedControl& control) {
        if (control.SizeMayLag) {
            return;
        }
        std::string detail;
        // A limit of 0 is skipped. The two tests are independent: with a minimum of 50 and a
        // maximum of 40, a size of 45 is reported against both.
        const auto check = [&](int size, int minimum, int maximum, const char* what) {
            if (minimum > 0 && size < minimum) {
                detail += (detail.empty() ? "" : ", ") + std::string(what) + " " +
                          std::to_string(size) + " px below its minimum " +
                          std::to_string(minimum) + " px";
            }
            if (maximum > 0 && size > maximum) {
                detail += (detail.empty() ? "" : ", ") + std::string(what) + " " +
                          std::to_string(size) + " px above its maximum " +
                          std::to_string(maximum) + " px";
            }
        };
        check(control.Bounds.width(), control.Minimum.width(), control.Maximum.width(), "width");
        check(control.Bounds.height(), control.Minimum.height(), control.Maximum.height(),
              "height");
        if (!detail.empty()) {
            Warn(TLayoutProblem::OutsideConstraints, control, detail);
        }
    }

    // A reference to the caller's string, which must outlive the checker.
    const std::string& form_;
    int density_;
    std::vector<TLayoutWarning> warnings_;
};

} // namespace

const char* ProblemName(TLayoutProblem problem) {
    // These names are part of the sentence that ParseLayoutWarning reads. A new problem needs its
    // case here and a place in the list there, or its warnings cannot be read back.
    switch (problem) {
    case TLayoutProblem::ClippedText:
        return "text clipped";
    case TLayoutProblem::Overlap:
        return "overlaps a sibling";
    case TLayoutProblem::OutsideParent:
        return "outside its parent";
    case TLayoutProblem::OutsideConstraints:
        return "size outside its constraints";
    }
    return "layout problem";
}

std::string TLayoutWarning::Text() const {
    // A finding on the form itself names it once; the parser turns a name without a dot back into
    // the same Form and Control.
    const std::string where = Control == Form ? Form : Form + "." + Control;
    return where + " at " + std::to_string(Density) + " ppi: " + ProblemName(Problem) + ": " +
           Detail;
}

std::optional<TLayoutWarning> ParseLayoutWarning(std::string_view text) {
    // "<Form>[.<Control>] at <N> ppi: <problem>: <detail>"; names hold no blanks.
    const std::size_t at = text.find(" at ");
    // Searched from " at " onwards, so the density is what lies between the two. In
    // "TtestForm.Label1 at 96 ppi: …" they are found at 16 and 22, which leaves the two characters
    // "96".
    const std::size_t ppi = text.find(" ppi: ", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || ppi == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    TLayoutWarning warning;
    const std::string_view where = text.substr(0, at);
    // Only the first dot divides: "TtestForm.LabeledEdit1.EditLabel" gives the control
    // "LabeledEdit1.EditLabel".
    const std::size_t dot = where.find('.');
    warning.Form = std::string(where.substr(0, dot));
    warning.Control =
        dot == std::string_view::npos ? warning.Form : std::string(where.substr(dot + 1));
    const auto density = sys::NumberFrom<int>(text.substr(at + 4, ppi - at - 4));
    if (!density || warning.Control.empty()) {
        return std::nullopt;
    }
    warning.Density = *density;
    std::string_view rest = text.substr(ppi + 6);
    for (const TLayoutProblem problem :
         {TLayoutProblem::ClippedText, TLayoutProblem::Overlap, TLayoutProblem::OutsideParent,
          TLayoutProblem::OutsideConstraints}) {
        const std::string_view name = ProblemName(problem);
        // The ": " must follow at once, so a longer name that merely begins with this one does not
        // match.
        if (rest.starts_with(name) && rest.substr(name.size()).starts_with(": ")) {
            warning.Problem = problem;
            warning.Detail = std::string(rest.substr(name.size() + 2));
            return warning;
        }
    }
    // An unknown problem gives nothing, rather than a warning with the default ClippedText.
    return std::nullopt;
}

TCheckedControl ControlTree(ui::TForm& form) {
    // Comes first because it creates the window if need be: the search for widgets and the fonts
    // used for measuring depend on it.
    QWidget* window = form.Handle();
    // One platform control is enough to read the form by its controls; a form with neither
    // controls nor widgets also goes that way and gives a tree without children.
    if (form.ControlCount() == 0 && !window->findChildren<QWidget*>().isEmpty()) {
        TCheckedControl tree = CheckedWidget(*window, *window, true);
        // Replaces the window's object name, so that the root is named as the other reader names
        // it.
        tree.Name = ControlName(form);
        return tree;
    }
    return Checked(form, true);
}

std::vector<TLayoutWarning> CheckLayout(const TCheckedControl& tree, const std::string& form,
                                        int density) {
    // The checker lives for this one expression, so its reference to `form` stays valid
    // throughout.
    return TChecker(form, density).Run(tree);
}

std::vector<TLayoutWarning> CheckLayout(ui::TForm& form, int density) {
    return CheckLayout(ControlTree(form), form.ClassName(), density);
}

} // namespace pictures
