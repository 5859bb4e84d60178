// Stored layouts: the test form's own, load-time density scaling, and layouts that are
// missing or malformed (nothing may be left behind).

#include "platform/ui/Layout.h"
#include "TestSupport.h"
#include "platform/system/MulDiv.h"
#include "platform/system/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "suite/testUnit.h"
#include "tests/common/FormProbes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

#include <map>
#include <string>

// Outside any namespace: the resource macros declare the generated global functions.
// Takes the test form's own stored layout out of the resources, and puts the broken
// stand-in (tests/ui/standins) in its place when asked; restores both when it goes.
class TTestFormLayoutSwap {
public:
    explicit TTestFormLayoutSwap(bool standIn)
        : standIn_(standIn) {
        Q_CLEANUP_RESOURCE(testunit_layouts);
        if (standIn_) {
            Q_INIT_RESOURCE(ui_test_standins);
        }
    }
    // Undoes the constructor in reverse order. Because this is a destructor, the real layout also
    // comes back when a test leaves the scope by an exception or an early return.
    ~TTestFormLayoutSwap() {
        if (standIn_) {
            Q_CLEANUP_RESOURCE(ui_test_standins);
        }
        Q_INIT_RESOURCE(testunit_layouts);
    }
    // A copy would unregister and register the same resources a second time when it went, so
    // copying is ruled out.
    TTestFormLayoutSwap(const TTestFormLayoutSwap&) = delete;
    TTestFormLayoutSwap& operator=(const TTestFormLayoutSwap&) = delete;

private:
    bool standIn_;
};

namespace {

using testUnit::TtestForm;

// A panel class that counts its live instances, to see that a failed load frees all.
class TCountedPanel : public ui::TPanel {
public:
    // The counters rise in the body, after TPanel is built, so an instance whose base constructor
    // throws is counted in neither; its destructor would not run to take it off again.
    explicit TCountedPanel(ui::TComponent* owner)
        : TPanel(owner) {
        ++live;
        ++made;
    }
    ~TCountedPanel() override { --live; }
    // Goes back to 0 once every instance is destroyed, which the failure tests check after a load
    // has thrown.
    static inline int live = 0;
    // Never falls and adds up over all tests in the process, so a test must compare it with a
    // value taken at its own start.
    static inline int made = 0;
};

// Runs during static initialisation, before a test body can load a layout naming TCountedPanel.
// The bool exists only to give the registration an initialiser to run in.
const bool countedPanelRegistered = [] {
    ui::RegisterClass<TCountedPanel>("TCountedPanel");
    return true;
}();

// A small form class whose layout comes from a string, or from the resource of
// `className` (test resources hold TBrokenForm).
class TProbeForm : public ui::TForm {
public:
    // Both pointers are filled by the loader through the table from Published, which matches them
    // to components by name. A layout that leaves one out, or gives it a component of another
    // class, is an error.
    ui::TPanel* Panel1 = nullptr;
    ui::TEdit* Edit1 = nullptr;

    // The two handlers differ in shape on purpose: OnClose needs the action parameter, so naming
    // EditChange there must be refused, as the HandlerOfAnotherShape case expects.
    void FormClose(ui::TObject*, ui::TCloseAction& action) { action = ui::caFree; }
    void EditChange(ui::TObject*) {}

    // Callers must spell out std::string_view or std::string, since a plain string literal
    // converts to both and would be ambiguous between the two constructors. If loading throws, the
    // language destroys the TForm base and releases the memory, but no pointer ever reaches the
    // caller.
    TProbeForm(ui::TComponent* owner, std::string_view text)
        : TForm(owner) {
        InitLayoutFromText(Published("TProbeForm"), text, "probe.layout");
    }
    // The class name selects the stored layout, so TBrokenForm reads :/layouts/TBrokenForm.layout.
    // The C++ type stays TProbeForm whatever name is given.
    TProbeForm(ui::TComponent* owner, const std::string& className)
        : TForm(owner) {
        InitLayout(Published(className));
    }

    // Keeps one table for each class name, built on the first request. The returned references
    // stay valid while further names are added, because std::map does not move its elements; a
    // vector here would break that.
    static const ui::TPublishedTable& Published(const std::string& className) {
        static std::map<std::string, ui::TPublishedTable> tables;
        auto [it, added] = tables.try_emplace(className);
        if (added) {
            // The names in quotes are what layouts refer to, so they must agree with the object
            // names and handler names in the layout texts. Only className differs between tables.
            it->second = {
                className,
                {ui::Field("Panel1", &TProbeForm::Panel1), ui::Field("Edit1", &TProbeForm::Edit1)},
                {ui::Method("FormClose", &TProbeForm::FormClose),
                 ui::Method("EditChange", &TProbeForm::EditChange)}};
        }
        return it->second;
    }
};

// The scaling tests repeat these numbers as literals, so a change here must be made there too. The
// text "Scaled = True" must also stay exactly as written, because one case finds and replaces it.
constexpr std::string_view probeLayout = R"(# a probe form at 120 pixels per inch
object probe: TProbeForm
  Caption = 'Probe'
  ClientWidth = 400
  ClientHeight = 300
  Font.Height = -15
  PixelsPerInch = 120
  Scaled = True
  OnClose = FormClose
  object Panel1: TCountedPanel
    Left = 10
    Top = 20
    Width = 301
    Height = 61
    Font.Height = -13
    Constraints.MaxHeight = 100
    Constraints.MinWidth = 50
    object Label1: TLabel
      Left = 7
      Top = 9
      Width = 101
      Height = 17
      Caption = 'It''s a label'
    end
  end
  object Edit1: TEdit
    Left = 10
    Top = 90
    Width = 200
    Height = 25
    OnChange = EditChange
  end
end
)";

using uitest::TScreenOverride;

class Layout : public uitest::TUiTest {};

TEST_F(Layout, TheTestFormLoadsItsEightControlsAndItsCloseHandler) {
    // The screen has the density the layout was designed at, so nothing is scaled and the form
    // must still report 120.
    TScreenOverride design(120);
    auto* form = new TtestForm(ui::Application);

    // This list and names below run in parallel: entry i of one describes entry i of the other, so
    // both must be extended together.
    const std::pair<ui::TControl*, const char*> fields[] = {{form->Panel1, "TPanel"},
                                                            {form->GroupBox1, "TGroupBox"},
                                                            {form->Label1, "TLabel"},
                                                            {form->Edit1, "TEdit"},
                                                            {form->LabeledEdit1, "TLabeledEdit"},
                                                            {form->Label2, "TLabel"},
                                                            {form->Label3, "TLabel"},
                                                            {form->Label4, "TLabel"}};
    const char* names[] = {"Panel1",       "GroupBox1", "Label1", "Edit1",
                           "LabeledEdit1", "Label2",    "Label3", "Label4"};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        // Fatal, unlike the checks after it, because those dereference the pointer.
        ASSERT_NE(fields[i].first, nullptr) << names[i];
        EXPECT_EQ(fields[i].first->Name(), names[i]);
        EXPECT_EQ(fields[i].first->ClassName(), fields[i].second);
        EXPECT_EQ(fields[i].first->Owner(), form);
        EXPECT_FALSE(fields[i].first->Loading());
    }
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(form->Enabled());
    EXPECT_NE(form->FormStyle(), ui::fsMDIChild);
    EXPECT_FALSE(form->Modal());
    EXPECT_NE(ui::Application->MainForm(), form);
    EXPECT_EQ(form->Owner(), ui::Application);
    EXPECT_TRUE(form->Scaled());
    EXPECT_EQ(form->PixelsPerInch(), 120);
    EXPECT_FALSE(form->HandleAllocated()) << "the window is made when first needed";

    // Starts from a value other than caFree, so the check below can only pass if the handler
    // really wrote to it.
    ui::TCloseAction action = ui::caMinimize;
    ASSERT_TRUE(form->OnClose());
    form->OnClose()(form, action);
    EXPECT_EQ(action, ui::caFree);
    // Close only marks the form for release; the message loop run in TearDown frees it. Deleting
    // it here as well would free it twice.
    form->Close();
}

TEST_F(Layout, ComponentsAreInTheLoadingStateWhileTheLayoutIsRead) {
    TScreenOverride design(120);
    // The constraint comes after the width: while loading it must not shrink the label.
    auto* form = new TProbeForm(ui::Application, std::string_view(R"(
object probe: TProbeForm
  PixelsPerInch = 120
  object Panel1: TPanel
    object Wide: TLabel
      Width = 200
      Constraints.MaxWidth = 100
    end
  end
  object Edit1: TEdit
  end
end)"));
    // Wide sits inside Panel1, yet the form finds it, since the lookup goes by owner and not by
    // parent. The cast is unchecked and relies on the layout declaring a TLabel.
    auto* wide = static_cast<ui::TLabel*>(form->FindComponent("Wide"));
    ASSERT_NE(wide, nullptr);
    // Width 200 surviving next to a maximum of 100 shows that the limit was stored without being
    // applied during the load.
    EXPECT_EQ(wide->Width(), 200);
    EXPECT_EQ(wide->Constraints().MaxWidth(), 100);
    // Once loaded, a label follows a constraint change at once.
    wide->Constraints().SetMaxWidth(90);
    EXPECT_EQ(wide->Width(), 90);
    // This form was never closed, so no release is pending and it must be deleted here for the
    // owner's component count to be back at its start in TearDown.
    delete form;
}

// PixelsPerInch is the density of the screen, not of the layout, which is 120 in every case;
// Scaled is the value the layout text is given.
struct TScaleCase {
    int PixelsPerInch;
    bool Scaled;
};

class LayoutScaling : public uitest::TUiTest, public ::testing::WithParamInterface<TScaleCase> {};

// Bounds of a control scaled as edges: what touches at 120 still touches.
void ExpectScaledBounds(const ui::TControl& actual, int left, int top, int width, int height, int m,
                        int d) {
    SCOPED_TRACE(actual.Name());
    EXPECT_EQ(actual.Left(), sys::MulDiv(left, m, d));
    EXPECT_EQ(actual.Top(), sys::MulDiv(top, m, d));
    // The width is the difference of two rounded edges, not a rounded width. For Label1 at 96,
    // left 7 gives 5.6 and the right edge 108 gives 86.4; rounded to 6 and 86 that makes 80, while
    // 101 alone gives 80.8, which would round to 81.
    EXPECT_EQ(actual.Width(), sys::MulDiv(left + width, m, d) - sys::MulDiv(left, m, d));
    EXPECT_EQ(actual.Height(), sys::MulDiv(top + height, m, d) - sys::MulDiv(top, m, d));
}

TEST_P(LayoutScaling, PositionsSizesAndFontsFollowTheScreenButConstraintsStay) {
    const auto [ppi, scaled] = GetParam();
    TScreenOverride screen(ppi);
    std::string text(probeLayout);
    if (!scaled) {
        // 13 is the length of "Scaled = True". If the text were not found, replace would throw
        // std::out_of_range instead of quietly testing the scaled layout.
        text.replace(text.find("Scaled = True"), 13, "Scaled = False");
    }
    auto* form = new TProbeForm(ui::Application, std::string_view(text));
    // With scaling off m equals d, so each expected value below is the layout's own number. On a
    // 96 screen the form is 320 by 240 when scaled and stays 400 by 300 when not; at 144 it is 480
    // by 360.
    const int m = scaled ? ppi : 120;
    const int d = 120;

    EXPECT_EQ(form->Width(), sys::MulDiv(400, m, d));
    EXPECT_EQ(form->Height(), sys::MulDiv(300, m, d));
    EXPECT_EQ(form->Left(), 0) << "the window keeps its place on the screen";
    // The height keeps its negative sign through scaling: -15 becomes -12 at 96 and -18 at 144.
    EXPECT_EQ(form->FontHeight(), sys::MulDiv(-15, m, d));
    EXPECT_EQ(form->PixelsPerInch(), scaled ? ppi : 120);
    ExpectScaledBounds(*form->Panel1, 10, 20, 301, 61, m, d);
    EXPECT_EQ(form->Panel1->FontHeight(), sys::MulDiv(-13, m, d));
    ExpectScaledBounds(*form->Edit1, 10, 90, 200, 25, m, d);
    // The layout gives Edit1 no font height, and 0 stands for that. A scaled value written here
    // would cut the control off from later changes of its parent's font.
    EXPECT_EQ(form->Edit1->FontHeight(), 0) << "a parent's font stays the parent's";
    auto* label = static_cast<ui::TControl*>(form->FindComponent("Label1"));
    ExpectScaledBounds(*label, 7, 9, 101, 17, m, d);

    // Constraints keep the layout's numbers at every density, and a limit the layout does not
    // mention reads 0. The limits are wide enough not to disturb the sizes checked above: at 144
    // the panel is 73 high, below its maximum of 100.
    EXPECT_EQ(form->Panel1->Constraints().MaxHeight(), 100);
    EXPECT_EQ(form->Panel1->Constraints().MinWidth(), 50);
    EXPECT_EQ(form->Panel1->Constraints().MaxWidth(), 0);
    EXPECT_EQ(form->Panel1->Constraints().MinHeight(), 0);
    delete form;
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutScaling,
                         ::testing::Values(TScaleCase{96, true}, TScaleCase{144, true},
                                           TScaleCase{120, true}, TScaleCase{96, false}),
                         [](const auto& info) {
                             // Density alone would not do as a name, since 96 occurs twice and
                             // GoogleTest requires unique parameter names; the suffix gives
                             // 96Scaled and 96NotScaled.
                             return std::to_string(info.param.PixelsPerInch) +
                                    (info.param.Scaled ? "Scaled" : "NotScaled");
                         });

TEST_F(Layout, TheTestFormScaledTo96KeepsItsLabeledEditTogether) {
    TScreenOverride screen(96);
    auto* form = new TtestForm(ui::Application);
    EXPECT_EQ(form->PixelsPerInch(), 96);
    // 520 at 120 becomes 416 at 96.
    EXPECT_EQ(form->Width(), sys::MulDiv(520, 96, 120));
    EXPECT_EQ(form->FontHeight(), -12);
    const ui::TLabeledEdit& edit = *form->LabeledEdit1;
    const ui::TLabel& label = *edit.EditLabel();
    // The caption is placed from the edit's position, so its right edge plus the spacing must meet
    // the edit's left edge exactly, even after both were rounded by scaling.
    EXPECT_EQ(label.Left() + label.Width() + edit.LabelSpacing(), edit.Left());
    EXPECT_EQ(label.Top() + label.Height() / 2, edit.Top() + edit.Height() / 2);
    EXPECT_EQ(label.Left(), form->Label1->Left()) << "the two captions stay aligned";
    form->Close();
}

TEST_F(Layout, AMissingLayoutRaisesResourceNotFoundNamingTheFormClass) {
    // Taken before the attempt; the same count afterwards shows that the half-built form was
    // removed from its owner's list.
    const int owned = ui::Application->ComponentCount();
    try {
        new TProbeForm(ui::Application, std::string("TNoSuchForm"));
        FAIL() << "no error";
    } catch (const sys::EResNotFound& e) {
        EXPECT_NE(std::string(e.what()).find("TNoSuchForm"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ui::Application->ComponentCount(), owned);
}

// The test form itself failing to load, in the program's own statement: testForm keeps
// the form it named before, and nothing of the failed one is left.
struct TFailedTestForm {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* Name;
    bool StandIn; // the broken stand-in layout, or none at all
    int Line;     // of the error in a malformed layout
    // A part of the error text, looked for as a substring rather than compared whole.
    const char* Message;
};

class FailedTestForm : public uitest::TUiTest,
                       public ::testing::WithParamInterface<TFailedTestForm> {};

TEST_P(FailedTestForm, LeavesTestFormNamingTheEarlierFormAndNothingBehind) {
    const TFailedTestForm& c = GetParam();
    // testForm is a global shared with other tests, so its value is kept here and put back at the
    // end.
    TtestForm* const saved = testUnit::testForm;
    int destroyed = 0;
    auto* earlier = new TtestForm(ui::Application);
    new formprobes::TDestroyProbe(earlier, destroyed);
    testUnit::testForm = earlier;
    // Counted after the earlier form was made, so that form is part of the baseline and only
    // remains of the failed one would show.
    const int owned = ui::Application->ComponentCount();
    const int topLevels = static_cast<int>(QApplication::topLevelWidgets().size());
    const int panelsMade = TCountedPanel::made;

    {
        // The inner block ends the swap before the last part of the test, which loads the real
        // layout again.
        TTestFormLayoutSwap swap(c.StandIn);
        try {
            // The assignment happens only after the constructor returns, so when it throws,
            // testForm is not written and still names the earlier form.
            testUnit::testForm = new TtestForm(ui::Application);
            // Not FAIL, which would return at once and skip the lines at the end that restore
            // testForm and delete the earlier form.
            ADD_FAILURE() << "no error";
        } catch (const sys::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
            if (c.StandIn) {
                // Both expected errors arrive as sys::Exception, so the cast tells which one it
                // is. The null check keeps a wrong type from crashing the test after it has been
                // reported.
                const auto* filer = dynamic_cast<const ui::EFilerError*>(&e);
                EXPECT_NE(filer, nullptr) << e.what();
                if (filer) {
                    EXPECT_EQ(filer->Layout(), ":/layouts/TtestForm.layout");
                    EXPECT_EQ(filer->Line(), c.Line);
                }
            } else {
                EXPECT_NE(dynamic_cast<const sys::EResNotFound*>(&e), nullptr) << e.what();
            }
        }
    }

    EXPECT_EQ(testUnit::testForm, earlier);
    EXPECT_EQ(destroyed, 0) << "the earlier form was freed";
    EXPECT_EQ(ui::Application->ComponentCount(), owned) << "the failed form stayed owned";
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), topLevels);
    EXPECT_EQ(TCountedPanel::made - panelsMade, c.StandIn ? 1 : 0);
    EXPECT_EQ(TCountedPanel::live, 0) << "components made before the error were not freed";

    // The real layout is back.
    auto* again = new TtestForm(ui::Application);
    EXPECT_NE(again->Panel1, nullptr);
    EXPECT_EQ(again->Panel1->ClassName(), "TPanel");
    delete again;

    // Restored before the delete, so the global does not name a freed form in between.
    testUnit::testForm = saved;
    delete earlier;
    EXPECT_EQ(destroyed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, FailedTestForm,
    ::testing::Values(TFailedTestForm{"Missing", false, 0, "Resource TtestForm not found"},
                      TFailedTestForm{"Malformed", true, 7, "unknown property 'Colour'"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TMalformed {
    const char* Name;
    const char* Text;
    int Line;
    const char* Message;
};

class MalformedLayout : public uitest::TUiTest, public ::testing::WithParamInterface<TMalformed> {};

TEST_P(MalformedLayout, RaisesAFilerErrorNamingTheLineAndLeavesNothing) {
    const TMalformed& c = GetParam();
    const int owned = ui::Application->ComponentCount();
    const int topLevels = static_cast<int>(QApplication::topLevelWidgets().size());
    try {
        // The result is not kept, since a successful load is itself the failure here.
        new TProbeForm(ui::Application, std::string_view(c.Text));
        FAIL() << "no error";
    } catch (const ui::EFilerError& e) {
        EXPECT_EQ(e.Layout(), "probe.layout");
        EXPECT_EQ(e.Line(), c.Line) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        // The location must be in the message text too, not just in the accessors, because the
        // text is all that an error box would show.
        EXPECT_NE(std::string(e.what()).find("probe.layout, line " + std::to_string(c.Line)),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(TCountedPanel::live, 0) << "components made before the error were not freed";
    EXPECT_EQ(ui::Application->ComponentCount(), owned) << "the form stayed in its owner's list";
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), topLevels);
}

// Each case makes a counted panel before its error where it can.
INSTANTIATE_TEST_SUITE_P(
    Layout, MalformedLayout,
    ::testing::Values(
        TMalformed{"MissingEquals",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n"
                   "    Left 10\n  end\nend\n",
                   3, "'=' expected"},
        TMalformed{"UnterminatedString", "object p: TProbeForm\n  Caption = 'Probe\nend\n", 2,
                   "unterminated string"},
        TMalformed{"UnknownClass",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n  end\n"
                   "  object Edit1: TButton\n  end\nend\n",
                   4, "unknown class TButton"},
        TMalformed{"UnknownProperty",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n"
                   "    object Inner: TCountedPanel\n      Colour = 5\n"
                   "    end\n  end\nend\n",
                   4, "unknown property 'Colour'"},
        TMalformed{"DuplicateName",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n  end\n"
                   "  object Panel1: TCountedPanel\n  end\nend\n",
                   4, "already exists"},
        TMalformed{"FieldWithoutComponent",
                   "# no Edit1\nobject p: TProbeForm\n  object Panel1: TCountedPanel\n  end\nend\n",
                   2, "published field Edit1"},
        TMalformed{"FieldOfAnotherClass",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n"
                   "  end\n  object Edit1: TLabel\n  end\nend\n",
                   4, "does not fit"},
        TMalformed{"HandlerWithoutMethod",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n"
                   "  end\n  OnClose = PanelClose\nend\n",
                   4, "no published method 'PanelClose'"},
        TMalformed{"HandlerOfAnotherShape", "object p: TProbeForm\n  OnClose = EditChange\nend\n",
                   2, "does not fit"},
        TMalformed{"NotClosed", "object p: TProbeForm\n  object Panel1: TCountedPanel\n  end\n", 1,
                   "not closed"},
        TMalformed{"WrongKindOfValue",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n"
                   "    Left = 'ten'\n  end\nend\n",
                   3, "integer expected"},
        TMalformed{"ConstraintOutOfRange",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n"
                   "    Constraints.MaxWidth = -5\n  end\nend\n",
                   3, "out of range"},
        TMalformed{"TextAfterTheRoot", "object p: TProbeForm\nend\nobject q: TProbeForm\nend\n", 3,
                   "after the end"},
        TMalformed{"RootOfAnotherClass", "object p: TtestForm\nend\n", 1, "not a TProbeForm"},
        TMalformed{"LabelHoldingAControl",
                   "object p: TProbeForm\n  object Panel1: TCountedPanel\n    object L: TLabel\n"
                   "      object E: TEdit\n      end\n    end\n  end\nend\n",
                   4, "cannot hold controls"},
        TMalformed{"Empty", "# nothing here\n", 1, "no object"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Layout, AMalformedStoredLayoutIsNamedByItsResource) {
    const int owned = ui::Application->ComponentCount();
    try {
        new TProbeForm(ui::Application, std::string("TBrokenForm"));
        FAIL() << "no error";
    } catch (const ui::EFilerError& e) {
        // A layout from the resources is identified by its full resource path, where one loaded
        // from text carries the name its caller passed in, such as probe.layout.
        EXPECT_EQ(e.Layout(), ":/layouts/TBrokenForm.layout");
        EXPECT_EQ(e.Line(), 6) << e.what();
    }
    EXPECT_EQ(TCountedPanel::live, 0);
    EXPECT_EQ(ui::Application->ComponentCount(), owned);
}

} // namespace
