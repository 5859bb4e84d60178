#pragma once

// Checks of a form's layout at the density it is shown at: text that does not fit its
// control, sibling controls that overlap, a control outside its parent's client area, a
// control whose size is outside its own constraints (only a size it could have taken: a
// windowed control keeps its size by design when its constraints change while it has no
// window). Each problem is a warning naming the form, the control, the density and the
// pixels; the run decides whether it fails a test.

#include "platform/ui/Forms.h"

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

// Checks the form and every visible control on it. The form's window is created when it
// has none, since text is measured with the fonts its widgets resolve.
std::vector<TLayoutWarning> CheckLayout(ui::TForm& form, int density);

} // namespace pictures
