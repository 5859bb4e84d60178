#pragma once

// Checks of a form's layout at the density it is shown at: text that does not fit its
// control, sibling controls that overlap, a control outside its parent's client area, a
// control whose size is outside its own constraints (only a size it could have taken: a
// windowed control keeps its size by design when its constraints change while it has no
// window). Each problem is a warning naming the form, the control, the density and the
// pixels; the run decides whether it fails a test.

#include "platform/ui/Forms.h"

#include <QRect>
#include <QSize>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictures {

enum class TLayoutProblem { ClippedText, Overlap, OutsideParent, OutsideConstraints };

struct TLayoutWarning {
    TLayoutProblem Problem = TLayoutProblem::ClippedText;
    std::string Form;    // the form's class, "TtestForm"
    std::string Control; // "Label1", "LabeledEdit1.EditLabel", or the form's class
    int Density = 0;
    std::string Detail; // the pixels: "needs 131 × 18 px, has 110 × 30 px"

    // "TtestForm.Label1 at 96 ppi: text clipped: needs 131 × 18 px, has 110 × 30 px"
    std::string Text() const;
};

// The short name of a problem: "text clipped", "overlaps a sibling", ...
const char* ProblemName(TLayoutProblem problem);

// A warning read back from its Text(), so that a warning that arrives as a sentence (from a
// report or another process) can be shown in its parts. Nothing for a text of another form.
std::optional<TLayoutWarning> ParseLayoutWarning(std::string_view text);

// One control as the checks (and the overlay) see it, whichever tree it comes from: the
// platform's controls, or the widgets Qt's loader made of a Qt Designer form.
struct TCheckedControl {
    std::string Name; // as ControlName names it; a widget by its object name
    QRect Bounds;     // in its parent's coordinates (the form's own at 0, 0)
    QSize Minimum;    // its constraints, 0 meaning no limit
    QSize Maximum;
    // A windowed control of the platform keeps its size, by design, when its constraints
    // change while it has no window: its size says nothing of them.
    bool SizeMayLag = false;
    // Inside a scroll area, which shows a part of it at a time: it may lie past its holder.
    bool Scrolls = false;
    std::string Text;                      // the text it draws within its bounds, or empty
    QSize TextNeeds;                       // the size that text needs, frame and margins included
    std::vector<TCheckedControl> Children; // the visible ones, in order
};

// The form and every visible control on it. A form with controls of the platform is read by
// them; one with none whose window holds widgets (a Qt Designer form) by its widgets that
// have names, which are the ones its file declares (Qt's inner parts have none, or "qt_"
// ones). The form's window is created when it has none, since text is measured with the
// fonts its widgets resolve.
TCheckedControl ControlTree(ui::TForm& form);

// A form keeps at most this many findings and one more that says the list stops there: a
// form of thousands of controls on top of each other would otherwise list millions.
inline constexpr std::size_t MaxLayoutWarnings = 1000;

// Checks the form and every visible control on it. The form's window is created when it
// has none, since text is measured with the fonts its widgets resolve.
std::vector<TLayoutWarning> CheckLayout(ui::TForm& form, int density);
// The same over a tree already read; `form` names the form in the warnings.
std::vector<TLayoutWarning> CheckLayout(const TCheckedControl& tree, const std::string& form,
                                        int density);

} // namespace pictures
