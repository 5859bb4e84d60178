// Stored layouts of the user's: any root class, handlers bound to nothing, the two forms a
// check closes (as loaded, then after the constraints are scaled from the design density).

#include "FormFiles.h"

#include "platform/forms/FormFile.h"
#include "platform/forms/FormsSuite.h"
#include "platform/forms/StoredForm.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// Checks how a stored text layout loads into a form, and how a check opens and closes the forms
// made from it. The tests give their text straight to a form's Load, or write it to a file for
// CheckFormFile. CheckFormFile has freed its forms by the time it returns, so a closing hook on
// the application records each one as it closes and the tests read those records afterwards.
// Several expected values depend on how the screen's density compares with the 120 the layout was
// designed at.
const std::string Layout = "# a form of the user's, designed at 120\n"
                           "object LoginForm: TLoginForm\n"
                           "  ClientWidth = 300\n"
                           "  ClientHeight = 120\n"
                           "  PixelsPerInch = 120\n"
                           "  OnClose = FormClose\n"
                           "  object NameLabel: TLabel\n"
                           "    Left = 10\n"
                           "    Top = 10\n"
                           "    Width = 150\n"
                           "    Height = 20\n"
                           "    Caption = 'Name:'\n"
                           "    Constraints.MinWidth = 150\n"
                           "  end\n"
                           "  object NameEdit: TEdit\n"
                           "    Left = 10\n"
                           "    Top = 40\n"
                           "    Width = 200\n"
                           "    Height = 24\n"
                           "    OnChange = NameEditChange\n"
                           "  end\n"
                           "end\n";

int ScreenDensity() {
    return ui::Screen->PixelsPerInch();
}

// What each form a check closes looks like as it closes.
struct TClosed {
    std::string Class;
    // -1 when the form has no label named NameLabel, which keeps that case apart from a label
    // whose minimum is 0.
    int LabelMinWidth = 0;
};

// Must be alive before the check starts, or the closings go unrecorded. The handler holds this
// object's address, so it cannot be copied and takes the handler away when it goes.
class TClosings {
public:
    TClosings() {
        ui::Application->SetOnFormClosing([this](ui::TForm& form) {
            auto* label = dynamic_cast<ui::TLabel*>(form.FindComponent("NameLabel"));
            // Copies the values out, since the form is freed after it closes.
            Closed.push_back({form.ClassName(), label ? label->Constraints().MinWidth() : -1});
        });
    }
    // Clears the handler instead of putting back an earlier one, so two of these must not overlap:
    // the first destroyed would silence the other.
    ~TClosings() { ui::Application->SetOnFormClosing(nullptr); }
    TClosings(const TClosings&) = delete;
    TClosings& operator=(const TClosings&) = delete;
    std::vector<TClosed> Closed;
};

TEST(StoredForm, LoadsAnyRootClassWithItsHandlersAndItsDesignDensity) {
    forms::TStoredForm form(ui::Application);
    form.Load(Layout, "login.layout");
    EXPECT_EQ(form.Name(), "LoginForm");
    EXPECT_EQ(form.DesignPixelsPerInch(), 120);
    EXPECT_EQ(form.PixelsPerInch(), ScreenDensity()); // rescaled to the screen's on loading
    ASSERT_NE(form.FindComponent("NameEdit"), nullptr);
    // Read from the text alone, past the # line it starts with.
    EXPECT_EQ(forms::RootClassOf(Layout), "TLoginForm");
}

TEST(StoredForm, ACheckClosesItAsLoadedThenWithItsConstraintsScaledAsItIsRescaled) {
    const TFolder folder;
    const std::string file = folder.Write("login.layout", Layout);
    std::vector<std::string> scaled; // "<control> <new>/<old>"
    forms::TFormsSettings settings;
    // Halves the minimum whatever the densities are, so the result shows how often it ran: 150
    // becomes 75 after one call and would be 37 after two.
    settings.ScaleConstraints = [&](ui::TControl& control, int newPpi, int oldPpi) {
        scaled.push_back(control.Name() + " " + std::to_string(newPpi) + "/" +
                         std::to_string(oldPpi));
        control.Constraints().SetMinWidth(control.Constraints().MinWidth() / 2);
    };
    const TClosings closings;
    std::vector<std::string> notes;
    forms::CheckFormFile(file, settings, [&](const std::string& note) { notes.push_back(note); });
    ASSERT_EQ(closings.Closed.size(), 2u);
    EXPECT_EQ(closings.Closed[0].Class, "TStoredForm");
    EXPECT_EQ(closings.Closed[0].LabelMinWidth, 150); // the platform leaves constraints alone
    EXPECT_EQ(closings.Closed[1].Class, "TStoredFormScaledConstraints");
    EXPECT_EQ(ui::Application->ComponentCount(), 0); // both forms freed
    if (ScreenDensity() == 120) {
        // Nothing is rescaled at the design density, constraints neither, and it says so.
        EXPECT_TRUE(scaled.empty());
        EXPECT_EQ(closings.Closed[1].LabelMinWidth, 150);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "designed at the run's density: its constraints are not scaled either");
        return;
    }
    EXPECT_EQ(closings.Closed[1].LabelMinWidth, 75);
    const std::string ratio = std::to_string(ScreenDensity()) + "/120";
    // Each control is scaled once, the root first and then its children in layout order. At 96 the
    // first entry is "LoginForm 96/120".
    EXPECT_EQ(scaled, (std::vector<std::string>{"LoginForm " + ratio, "NameLabel " + ratio,
                                                "NameEdit " + ratio}));
    EXPECT_TRUE(notes.empty());
}

// Rescaled with its constraints, a label keeps the width it was designed with, in scale: the
// platform alone clamps it to its minimum, which did not shrink with it.
TEST(StoredForm, ItsConstraintsScaledBeforeItsSizesASizeIsNotClampedByThemAtTheOldDensity) {
    // Only shrinking brings the clamp into play: at 144 the label would grow to 180, already above
    // its minimum of 150.
    if (ScreenDensity() >= 120) {
        GTEST_SKIP() << "shows below the design density of 120; this run is at " << ScreenDensity();
    }
    forms::TStoredForm asLoaded(ui::Application);
    asLoaded.Load(Layout, "login.layout");
    forms::TStoredFormScaledConstraints scaled(
        ui::Application, [](ui::TControl& control, int newPpi, int oldPpi) {
            auto& limits = control.Constraints();
            // Multiplies before dividing, as 96 / 120 alone is 0 in integers; the 64-bit operand
            // keeps the product from overflowing an int.
            limits.SetMinWidth(std::int64_t{limits.MinWidth()} * newPpi / oldPpi);
        });
    scaled.Load(Layout, "login.layout");
    const auto width = [](ui::TForm& form) {
        return dynamic_cast<ui::TControl&>(*form.FindComponent("NameLabel")).Width();
    };
    // At 96 the scaled width would be 120, but the unscaled minimum holds it at 150.
    EXPECT_EQ(width(asLoaded), 150);
    EXPECT_EQ(width(scaled), 150 * ScreenDensity() / 120);
}

TEST(StoredForm, WithoutTheProgramsScalingItIsCheckedOnce) {
    const TFolder folder;
    const std::string file = folder.Write("login.layout", Layout);
    const TClosings closings;
    // Default settings carry no ScaleConstraints, so there is no second form to close.
    forms::CheckFormFile(file, forms::TFormsSettings{}, [](const std::string&) {});
    ASSERT_EQ(closings.Closed.size(), 1u);
    EXPECT_EQ(closings.Closed[0].Class, "TStoredForm");
}

// A form of `count` labels.
std::string Objects(int count) {
    std::string text = "object F: TF\n";
    for (int i = 0; i < count; ++i) {
        text += "  object L" + std::to_string(i) + ": TLabel\n  end\n";
    }
    return text + "end\n";
}

// Line counts from 1, and Problem is only a part of the expected message.
struct TBadLayout {
    std::string Text;
    int Line;
    const char* Problem;
};

TEST(StoredForm, ABadLayoutIsOneSentenceWithItsFileAndLineAndLeavesNothing) {
    const TBadLayout cases[] = {
        {"object F: TF\n  Wobble = 3\nend\n", 2, "unknown property 'Wobble'"},
        {"object F: TF\n  object G: TGauge\n  end\nend\n", 2, "unknown class TGauge"},
        {"object F: TF\n  ClientWidth = 99999999\nend\n", 2, "out of range"},
        {"object F: TF\n", 1, "is not closed"},
        {"not a layout at all\n", 1, "'object' expected"},
        {Objects(2'001), 4'002, "more than 2000 objects inside one, more than Qt can paint"},
    };
    const TFolder folder;
    for (const TBadLayout& bad : cases) {
        const std::string file = folder.Write("bad.layout", bad.Text);
        try {
            forms::CheckFormFile(file, forms::TFormsSettings{}, [](const std::string&) {});
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "loaded: " << bad.Text;
        } catch (const ui::EFilerError& problem) {
            EXPECT_EQ(problem.Layout(), file);
            EXPECT_EQ(problem.Line(), bad.Line) << problem.what();
            EXPECT_NE(std::string(problem.what()).find(bad.Problem), std::string::npos)
                << problem.what();
        }
        // A form half built when the error was thrown must be freed too.
        EXPECT_EQ(ui::Application->ComponentCount(), 0) << bad.Text;
    }
}

} // namespace
