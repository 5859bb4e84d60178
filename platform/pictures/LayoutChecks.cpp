#include "platform/pictures/LayoutChecks.h"

#include "platform/pictures/FormPicture.h"
#include "platform/system/NumberText.h"
#include "platform/ui/StdCtrls.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

namespace pictures {

namespace {

std::string Size(int width, int height) {
    return std::to_string(width) + " × " + std::to_string(height) + " px";
}

class TChecker {
public:
    TChecker(ui::TForm& form, int density)
        : form_(form)
        , density_(density) {}

    std::vector<TLayoutWarning> Run() {
        form_.HandleNeeded();
        CheckConstraints(form_);
        CheckChildren(form_);
        return std::move(warnings_);
    }

private:
    void Warn(TLayoutProblem problem, const ui::TControl& control, std::string detail) {
        warnings_.push_back(
            {problem, form_.ClassName(), ControlName(control), density_, std::move(detail)});
    }

    void CheckChildren(const ui::TWinControl& parent) {
        std::vector<const ui::TControl*> shown;
        for (int i = 0; i < parent.ControlCount(); ++i) {
            const ui::TControl* control = parent.Controls(i);
            if (control->Visible()) {
                shown.push_back(control);
            }
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ui::TControl& control = *shown[i];
            CheckText(control);
            CheckInside(control, parent);
            CheckConstraints(control);
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                CheckOverlap(control, *shown[j]);
            }
            if (const auto* container = dynamic_cast<const ui::TWinControl*>(&control)) {
                CheckChildren(*container);
            }
        }
    }

    // Labels and panel captions draw their caption in their bounds, group boxes in their
    // frame's top edge; an edit scrolls its text, so it is never clipped.
    void CheckText(const ui::TControl& control) {
        const QWidget* view = control.View();
        if (!view || control.Caption().empty()) {
            return;
        }
        const QString text = QString::fromStdString(control.Caption());
        const QFontMetrics metrics = view->fontMetrics();
        const int width = control.Width();
        const int height = control.Height();
        int needWidth = 0;
        int needHeight = 0;
        if (const auto* label = dynamic_cast<const ui::TLabel*>(&control)) {
            if (label->WordWrap()) {
                const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20),
                                                           Qt::TextWordWrap, text);
                needWidth = wrapped.width();
                needHeight = wrapped.height();
            } else {
                needWidth = metrics.horizontalAdvance(text);
                needHeight = metrics.height();
            }
        } else if (dynamic_cast<const ui::TPanel*>(&control)) {
            needWidth = metrics.horizontalAdvance(text);
            needHeight = metrics.height();
        } else if (dynamic_cast<const ui::TGroupBox*>(&control)) {
            // The title sits between the frame's corners, a margin from each.
            const int margin = view->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
            needWidth = metrics.horizontalAdvance(text) + 2 * margin;
            needHeight = metrics.height();
        } else {
            return;
        }
        if (needWidth > width || needHeight > height) {
            Warn(TLayoutProblem::ClippedText, control,
                 "\"" + control.Caption() + "\" needs " + Size(needWidth, needHeight) + ", has " +
                     Size(width, height));
        }
    }

    // By the edges, not QRect::contains, which holds no empty rectangle inside another: a
    // 0 × 0 control within its parent is inside it.
    void CheckInside(const ui::TControl& control, const ui::TWinControl& parent) {
        std::string detail;
        const auto add = [&](std::int64_t beyond, const char* edge) {
            if (beyond > 0) {
                detail +=
                    (detail.empty() ? "" : ", ") + std::to_string(beyond) + " px past the " + edge;
            }
        };
        add(-std::int64_t{control.Left()}, "left");
        add(-std::int64_t{control.Top()}, "top");
        add(std::int64_t{control.Left()} + control.Width() - parent.Width(), "right");
        add(std::int64_t{control.Top()} + control.Height() - parent.Height(), "bottom");
        if (detail.empty()) {
            return;
        }
        Warn(TLayoutProblem::OutsideParent, control,
             detail + " of " + ControlName(parent) + "'s client area (" +
                 Size(parent.Width(), parent.Height()) + ")");
    }

    void CheckOverlap(const ui::TControl& a, const ui::TControl& b) {
        const QRect first(a.Left(), a.Top(), a.Width(), a.Height());
        const QRect second(b.Left(), b.Top(), b.Width(), b.Height());
        const QRect common = first.intersected(second);
        if (common.isEmpty()) {
            return;
        }
        Warn(TLayoutProblem::Overlap, a,
             "overlaps " + ControlName(b) + " by " + Size(common.width(), common.height()) +
                 " at (" + std::to_string(common.left()) + ", " + std::to_string(common.top()) +
                 ")");
    }

    // Only sizes the control could have taken. Every resize keeps within the constraints, and
    // a control without a window of its own applies a change of them at once, so one outside
    // them was loaded so from its layout: a fault of the layout. A windowed control applies a
    // change only while its window exists and keeps its size until its next resize when the
    // constraints change before (its window made later, here or for its picture, does not
    // resize it): by design, so it is left out.
    void CheckConstraints(const ui::TControl& control) {
        if (control.IsWindowed()) {
            return;
        }
        const ui::TSizeConstraints& limits = control.Constraints();
        std::string detail;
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
        check(control.Width(), limits.MinWidth(), limits.MaxWidth(), "width");
        check(control.Height(), limits.MinHeight(), limits.MaxHeight(), "height");
        if (!detail.empty()) {
            Warn(TLayoutProblem::OutsideConstraints, control, detail);
        }
    }

    ui::TForm& form_;
    int density_;
    std::vector<TLayoutWarning> warnings_;
};

} // namespace

const char* ProblemName(TLayoutProblem problem) {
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
    const std::string where = Control == Form ? Form : Form + "." + Control;
    return where + " at " + std::to_string(Density) + " ppi: " + ProblemName(Problem) + ": " +
           Detail;
}

std::optional<TLayoutWarning> ParseLayoutWarning(std::string_view text) {
    // "<Form>[.<Control>] at <N> ppi: <problem>: <detail>"; names hold no blanks.
    const std::size_t at = text.find(" at ");
    const std::size_t ppi = text.find(" ppi: ", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || ppi == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    TLayoutWarning warning;
    const std::string_view where = text.substr(0, at);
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
        if (rest.starts_with(name) && rest.substr(name.size()).starts_with(": ")) {
            warning.Problem = problem;
            warning.Detail = std::string(rest.substr(name.size() + 2));
            return warning;
        }
    }
    return std::nullopt;
}

std::vector<TLayoutWarning> CheckLayout(ui::TForm& form, int density) {
    return TChecker(form, density).Run();
}

} // namespace pictures
