// Layout checks on small forms, each with one fault: the warning names the form, the control,
// the density and the pixels; a form without faults gets none.

#include "platform/pictures/LayoutChecks.h"
#include "Fixture.h"

#include <gtest/gtest.h>

namespace {

using pictures::TLayoutProblem;
using picturetest::MakeForm;

// One row of the table: a layout body with a single fault and the warning it must give. Control is
// the name without its form. DetailStart is only the beginning of the detail, because a clipped
// text's detail goes on with pixel counts that depend on the font of the machine.
struct TCase {
    const char* Name;
    const char* Body;
    TLayoutProblem Problem;
    const char* Control;
    const char* DetailStart;
};

// Each body must hold exactly one fault, since the test accepts a single warning. The numbers
// follow from a form of 300 × 200 px. In SiblingsOverlap, Edit1 covers x 10 to 110 and y 10 to 34
// and Edit2 begins at (90, 20), which leaves 110 - 90 = 20 by 34 - 20 = 14 px. In
// PastTheRightEdge, 250 + 100 - 300 gives 50 px.
const TCase Cases[] = {
    {"LabelTooNarrow",
     "  object Label1: TLabel\n    Left = 10\n    Top = 10\n    Width = 20\n    Height = 30\n"
     "    Caption = 'A caption much wider than twenty pixels'\n  end\n",
     TLayoutProblem::ClippedText, "Label1", "\"A caption much wider than twenty pixels\" needs "},
    {"LabelTooShort",
     "  object Label1: TLabel\n    Left = 10\n    Top = 10\n    Width = 200\n    Height = 4\n"
     "    Caption = 'Name'\n  end\n",
     TLayoutProblem::ClippedText, "Label1", "\"Name\" needs "},
    {"WrappedLabelTooShort",
     "  object Label1: TLabel\n    Left = 10\n    Top = 10\n    Width = 80\n    Height = 20\n"
     "    WordWrap = True\n    Caption = 'one two three four five six seven eight'\n  end\n",
     TLayoutProblem::ClippedText, "Label1", "\"one two three four five six seven eight\" needs "},
    {"GroupBoxTitleTooWide",
     "  object GroupBox1: TGroupBox\n    Left = 10\n    Top = 10\n    Width = 40\n"
     "    Height = 60\n    Caption = 'A long group title'\n  end\n",
     TLayoutProblem::ClippedText, "GroupBox1", "\"A long group title\" needs "},
    {"SiblingsOverlap",
     "  object Edit1: TEdit\n    Left = 10\n    Top = 10\n    Width = 100\n    Height = 24\n"
     "  end\n  object Edit2: TEdit\n    Left = 90\n    Top = 20\n    Width = 100\n"
     "    Height = 24\n  end\n",
     TLayoutProblem::Overlap, "Edit1", "overlaps Edit2 by 20 × 14 px at (90, 20)"},
    {"PastTheRightEdge",
     "  object Edit1: TEdit\n    Left = 250\n    Top = 10\n    Width = 100\n    Height = 24\n"
     "  end\n",
     TLayoutProblem::OutsideParent, "Edit1",
     "50 px past the right of TFixtureForm's client area (300 × 200 px)"},
    {"InsideAGroupBoxButAboveIt",
     "  object GroupBox1: TGroupBox\n    Left = 10\n    Top = 10\n    Width = 200\n"
     "    Height = 100\n    object Edit1: TEdit\n      Left = 10\n      Top = -5\n"
     "      Width = 50\n      Height = 24\n    end\n  end\n",
     TLayoutProblem::OutsideParent, "Edit1",
     "5 px past the top of GroupBox1's client area (200 × 100 px)"},
    {"EmptyPastTheLeftEdge",
     "  object Edit1: TEdit\n    Left = -3\n    Top = 10\n    Width = 0\n    Height = 0\n"
     "  end\n",
     TLayoutProblem::OutsideParent, "Edit1",
     "3 px past the left of TFixtureForm's client area (300 × 200 px)"},
    // The layout stores a size its own constraints forbid: nothing resizes while loading.
    {"LabelLoadedOutsideItsConstraints",
     "  object Label1: TLabel\n    Left = 10\n    Top = 10\n    Width = 150\n    Height = 24\n"
     "    Constraints.MaxWidth = 120\n  end\n",
     TLayoutProblem::OutsideConstraints, "Label1", "width 150 px above its maximum 120 px"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

class LayoutChecks : public ::testing::TestWithParam<TCase> {};

// Runs once for each row of Cases: builds the form, checks it, compares the one warning with the
// row, then parses the warning's sentence and compares the parts again.
TEST_P(LayoutChecks, FindsTheOneFault) {
    const TCase& c = GetParam();
    auto form = MakeForm(c.Body);
    // The density is given by the caller and only has to come back in the warning. The pixels
    // expected in Cases are those of the layout, unscaled, although 144 is passed here.
    const auto warnings = pictures::CheckLayout(*form, 144);
    // This has to stop the test, because front() below needs an element. The message tests for
    // empty itself, since a failure may also mean that nothing was found.
    ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "none" : warnings.back().Text());
    const pictures::TLayoutWarning& warning = warnings.front();
    EXPECT_EQ(warning.Problem, c.Problem);
    EXPECT_EQ(warning.Form, "TFixtureForm");
    EXPECT_EQ(warning.Control, c.Control);
    EXPECT_EQ(warning.Density, 144);
    EXPECT_TRUE(warning.Detail.starts_with(c.DetailStart)) << warning.Detail;
    EXPECT_TRUE(
        warning.Text().starts_with("TFixtureForm." + std::string(c.Control) + " at 144 ppi: "))
        << warning.Text();
    // Read back from its sentence, part for part.
    const auto read = pictures::ParseLayoutWarning(warning.Text());
    // Stops before the result is dereferenced, as a sentence that does not parse gives nothing to
    // read.
    ASSERT_TRUE(read) << warning.Text();
    EXPECT_EQ(read->Problem, warning.Problem);
    EXPECT_EQ(read->Form, warning.Form);
    EXPECT_EQ(read->Control, warning.Control);
    EXPECT_EQ(read->Density, 144);
    EXPECT_EQ(read->Detail, warning.Detail);
}

// The row's Name becomes part of the test's name, so a new row needs a unique one made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(OneFaultEach, LayoutChecks, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Guards against false alarms. The group box ends at x 290 of 300, the label ends at 90 and the
// edit starts at 100, and the edit ends at 270 of the box's 280. A child lying over its own parent
// is no overlap.
TEST(LayoutCheck, AFormThatFitsHasNoWarnings) {
    auto form = MakeForm(R"(  object GroupBox1: TGroupBox
    Left = 10
    Top = 10
    Width = 280
    Height = 100
    Caption = 'Fields'
    object Label1: TLabel
      Left = 10
      Top = 30
      Width = 80
      Height = 24
      Caption = 'Name:'
    end
    object Edit1: TEdit
      Left = 100
      Top = 30
      Width = 170
      Height = 24
    end
  end
)");
    const auto warnings = pictures::CheckLayout(*form, 96);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front().Text();
}

TEST(LayoutCheck, ClippedTextGivesThePixelsNeededAndHad) {
    auto form = MakeForm("  object Label1: TLabel\n    Left = 0\n    Top = 0\n    Width = 20\n"
                         "    Height = 30\n    Caption = 'MMMMMMMMMM'\n  end\n");
    const auto warnings = pictures::CheckLayout(*form, 96);
    ASSERT_EQ(warnings.size(), 1u);
    // The font is taken from the label's own view, so the expected size follows whatever font the
    // machine gives. Ten capital Ms on one line need far more than 20 px.
    const QFontMetrics metrics = form->Find("Label1").View()->fontMetrics();
    EXPECT_EQ(warnings[0].Detail,
              "\"MMMMMMMMMM\" needs " + std::to_string(metrics.horizontalAdvance("MMMMMMMMMM")) +
                  " × " + std::to_string(metrics.height()) + " px, has 20 × 30 px");
}

// Two broken limits of one control make one warning, with the width first and the height after a
// comma: 150 is above 120, and 24 is below 30.
TEST(LayoutCheck, AControlOutsideItsConstraintsNamesBothSizesAndLimits) {
    auto form = MakeForm("  object Label1: TLabel\n    Left = 10\n    Top = 10\n    Width = 150\n"
                         "    Height = 24\n    Constraints.MaxWidth = 120\n"
                         "    Constraints.MinHeight = 30\n  end\n");
    const auto warnings = pictures::CheckLayout(*form, 96);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Problem, TLayoutProblem::OutsideConstraints);
    EXPECT_EQ(warnings[0].Text(),
              "TFixtureForm.Label1 at 96 ppi: size outside its constraints: width 150 px above "
              "its maximum 120 px, height 24 px below its minimum 30 px");
}

// A windowed control without its window does not resize on a constraint change and keeps
// its size by design, as the program's constraint tests leave the form and its edits: no
// warning, also once the check (or the picture) has made the windows. What it sits beside
// is still checked.
TEST(LayoutCheck, AWindowedControlThatKeptItsSizeByDesignIsNoWarning) {
    // Nothing here overlaps before the test moves Edit1: the three controls cover y 10 to 34, 50
    // to 150 and 160 to 184. The caption left of LabeledEdit1 starts at 90 - 6 - 70 = 14, inside
    // the form.
    const char* const body =
        "  object Edit1: TEdit\n    Left = 10\n    Top = 10\n    Width = 150\n"
        "    Height = 24\n  end\n  object GroupBox1: TGroupBox\n    Left = 10\n"
        "    Top = 50\n    Width = 200\n    Height = 100\n    Caption = 'Box'\n  end\n"
        "  object LabeledEdit1: TLabeledEdit\n    Left = 90\n    Top = 160\n    Width = 150\n"
        "    Height = 24\n    EditLabel.Width = 70\n    EditLabel.Height = 24\n"
        "    EditLabel.Caption = 'Text:'\n    LabelPosition = lpLeft\n    LabelSpacing = 6\n"
        "  end\n";
    auto form = MakeForm(body);
    // Both limits contradict the form's 300 × 200 px. They are set after loading, as are those of
    // the controls below.
    form->Constraints().SetMinWidth(400);
    form->Constraints().SetMaxHeight(150);
    for (const char* name : {"Edit1", "GroupBox1", "LabeledEdit1"}) {
        form->Find(name).Constraints().SetMaxWidth(120);
        form->Find(name).Constraints().SetMinHeight(30);
    }
    // If a size had followed its constraint, the checks below would pass without showing anything.
    ASSERT_EQ(form->Width(), 300); // kept, by design
    ASSERT_EQ(form->Find("Edit1").Width(), 150);
    // The pass without windows must come first: both passes use the same form, and windows made by
    // HandleNeeded would still be there in a later one.
    for (const bool windowsFirst : {false, true}) {
        if (windowsFirst) {
            form->HandleNeeded(); // as a picture taken before the check makes them
        }
        const auto warnings = pictures::CheckLayout(*form, 120);
        EXPECT_TRUE(warnings.empty()) << warnings.front().Text();
    }
    // A sibling it overlaps still is.
    form->Find("Edit1").SetTop(55);
    // At top 55 Edit1 begins inside GroupBox1, which spans y 50 to 150. The warning goes to Edit1
    // because it comes first in the layout.
    const auto warnings = pictures::CheckLayout(*form, 120);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Problem, TLayoutProblem::Overlap);
    EXPECT_EQ(warnings[0].Control, "Edit1");
}

// A label applies its constraints at once: grown to its minimum width it covers the edit
// beside it, as Label1 of the program's form at 96, and that is what the user sees.
TEST(LayoutCheck, ALabelGrownByItsConstraintsOverTheEditBesideItOverlapsIt) {
    auto form = MakeForm("  object Label1: TLabel\n    Left = 10\n    Top = 10\n    Width = 80\n"
                         "    Height = 24\n    Caption = 'Name:'\n  end\n"
                         "  object Edit1: TEdit\n    Left = 100\n    Top = 10\n    Width = 150\n"
                         "    Height = 24\n  end\n");
    // Set after loading, since a size is not adjusted while the layout is read. The label grows
    // from x 10 to 90 to x 10 to 130, which covers 30 px of the edit that starts at 100.
    form->Find("Label1").Constraints().SetMinWidth(120);
    const auto warnings = pictures::CheckLayout(*form, 96);
    ASSERT_EQ(warnings.size(), 1u) << warnings.back().Text();
    EXPECT_EQ(warnings[0].Text(), "TFixtureForm.Label1 at 96 ppi: overlaps a sibling: overlaps "
                                  "Edit1 by 30 × 24 px at (100, 10)");
}

// An empty control is inside its parent wherever its one point is, edges included.
TEST(LayoutCheck, AnEmptyControlWithinItsParentIsInside) {
    // The last place is the far corner of the 300 × 200 client area, where 300 + 0 - 300 leaves
    // nothing outside.
    for (const char* place :
         {"Left = 10\n    Top = 10", "Left = 0\n    Top = 0", "Left = 300\n    Top = 200"}) {
        auto form = MakeForm(std::string("  object Edit1: TEdit\n    ") + place +
                             "\n    Width = 0\n    Height = 0\n  end\n");
        const auto warnings = pictures::CheckLayout(*form, 96);
        EXPECT_TRUE(warnings.empty()) << place << ": " << warnings.front().Text();
    }
}

} // namespace

// A warning on the form itself, or on an edit's caption label, reads back whole; a sentence
// of another form is not taken for a warning.
TEST(LayoutCheck, AWarningsSentenceReadsBackAndOtherTextsDoNot) {
    // These are built by hand to hold what could mislead the parser: a control named as its form,
    // a dot within the control's name, and a colon with a space within the detail. The equal
    // sentences also show that the detail survived.
    for (const pictures::TLayoutWarning& warning :
         {pictures::TLayoutWarning{TLayoutProblem::OutsideConstraints, "TtestForm", "TtestForm", 96,
                                   "is 300 × 200 px, constraints 400..0 × 0..0 px"},
          pictures::TLayoutWarning{TLayoutProblem::ClippedText, "TtestForm",
                                   "LabeledEdit1.EditLabel", 192, "\"a: b\" needs 9 × 9 px"}}) {
        const auto read = pictures::ParseLayoutWarning(warning.Text());
        ASSERT_TRUE(read) << warning.Text();
        EXPECT_EQ(read->Text(), warning.Text());
        EXPECT_EQ(read->Control, warning.Control);
        EXPECT_EQ(read->Problem, warning.Problem);
    }
    // Each text fails at another point: nothing at all, no problem after the density, a density
    // that is no number, an unknown problem, and a dotted name and a colon without any density.
    for (const char* text :
         {"", "TtestForm at 96 ppi", "TtestForm.Label1 at x ppi: text clipped: 1",
          "TtestForm.Label1 at 96 ppi: upside down: 1 px",
          "The form TtestForm of A.B could not be pictured: no memory"}) {
        EXPECT_FALSE(pictures::ParseLayoutWarning(text)) << text;
    }
}

namespace {

// Gives the checks bounds without any widget, so thousands of controls cost little. Fields not set
// here keep their defaults.
pictures::TCheckedControl Box(const std::string& name, QRect bounds) {
    pictures::TCheckedControl control;
    control.Name = name;
    control.Bounds = bounds;
    return control;
}

// The overlaps as every pair in order gives them, to hold the sweep to.
std::vector<std::string> OverlapsPairByPair(const pictures::TCheckedControl& parent) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < parent.Children.size(); ++i) {
        for (std::size_t j = i + 1; j < parent.Children.size(); ++j) {
            // QRect counts rectangles that only touch as apart, and a null one such as {90, 15, 0,
            // 0} intersects nothing.
            if (parent.Children[i].Bounds.intersects(parent.Children[j].Bounds)) {
                found.push_back(parent.Children[i].Name + "/" + parent.Children[j].Name);
            }
        }
    }
    return found;
}

TEST(LayoutCheck, OverlapsComeInTheOrderOfEveryPairWhicheverWayTheControlsLie) {
    // Children are numbered by their place in the list. The pairs that overlap are C0/C5, C1/C2,
    // C2/C8 and C3/C4; C1 ends at x 60 where C8 starts, so they only touch. The order of the
    // warnings must follow these numbers, not the positions.
    pictures::TCheckedControl form = Box("TForm", QRect(0, 0, 1000, 1000));
    // Rows, a column and a few that overlap across both, in no order of their own.
    const QRect rects[] = {{300, 10, 50, 20},  {10, 10, 50, 20},  {40, 15, 50, 20},
                           {10, 100, 20, 300}, {12, 150, 20, 20}, {320, 5, 10, 500},
                           {0, 0, 1000, 3},    {90, 15, 0, 0},    {60, 10, 40, 20}};
    int n = 0;
    for (const QRect& rect : rects) {
        form.Children.push_back(Box("C" + std::to_string(n++), rect));
    }
    std::vector<std::string> found;
    for (const auto& warning : pictures::CheckLayout(form, "TForm", 96)) {
        if (warning.Problem == pictures::TLayoutProblem::Overlap) {
            // The other name starts after the 9 characters of "overlaps " and ends before " by ",
            // so "overlaps C5 by ..." gives "C5". A change to the wording of the detail breaks
            // this.
            found.push_back(warning.Control + "/" +
                            warning.Detail.substr(9, warning.Detail.find(" by ") - 9));
        }
    }
    EXPECT_EQ(found, OverlapsPairByPair(form));
    // Two empty lists would be equal too and prove nothing.
    EXPECT_FALSE(found.empty());
}

// The 20,000 rows of 5 px fill the column's 100,000 px exactly, touching but not overlapping. In
// the pile all 199,990,000 pairs overlap, so it can end quickly only by stopping at the cap.
TEST(LayoutCheck, ThousandsOfControlsInAColumnAreCheckedAtOnceAndAPileStopsAtTheCap) {
    pictures::TCheckedControl column = Box("TForm", QRect(0, 0, 100, 100'000));
    pictures::TCheckedControl pile = Box("TForm", QRect(0, 0, 100, 100));
    for (int i = 0; i < 20'000; ++i) {
        column.Children.push_back(Box("L" + std::to_string(i), QRect(0, i * 5, 100, 5)));
        pile.Children.push_back(Box("L" + std::to_string(i), QRect(0, 0, 100, 100)));
    }
    EXPECT_TRUE(pictures::CheckLayout(column, "TForm", 96).empty());
    const auto warnings = pictures::CheckLayout(pile, "TForm", 96);
    // The extra one is the closing warning, which says that the checks stopped. Its text below
    // spells out 1000, so changing MaxLayoutWarnings means changing that text as well.
    ASSERT_EQ(warnings.size(), pictures::MaxLayoutWarnings + 1);
    EXPECT_EQ(warnings.back().Detail, "and more: the checks stop at 1000 findings of one form");
    EXPECT_EQ(warnings[0].Detail, "overlaps L1 by 100 × 100 px at (0, 0)");
}

} // namespace
