// The layout reader at its limits: integers beyond their range, objects nested deeper than
// the reader allows, and many names to check. Each layout is refused with an EFilerError
// naming the line, or loads; nothing is left behind either way.

#include "TestSupport.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

namespace {

// A form that publishes nothing: any layout whose root is a TLimitsForm fits it.
class TLimitsForm : public ui::TForm {
public:
    TLimitsForm(ui::TComponent* owner, const std::string& text)
        : TForm(owner) {
        InitLayoutFromText(Published(), text, "limits.layout");
    }
    static const ui::TPublishedTable& Published() {
        static const ui::TPublishedTable table{"TLimitsForm", {}, {}};
        return table;
    }
};

class LayoutLimits : public uitest::TUiTest {
protected:
    // Loads `text` and expects the reader to refuse it at `line` with `message`.
    void ExpectRefused(const std::string& text, int line, const std::string& message) {
        const int topLevels = static_cast<int>(QApplication::topLevelWidgets().size());
        try {
            new TLimitsForm(ui::Application, text);
            ADD_FAILURE() << "loaded";
        } catch (const ui::EFilerError& e) {
            EXPECT_EQ(e.Layout(), "limits.layout");
            EXPECT_EQ(e.Line(), line) << e.what();
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), topLevels);
    }
};

// The form `depth` objects deep: the root and a chain of panels inside each other.
std::string Nested(int depth) {
    std::string text = "object Root: TLimitsForm\n";
    for (int level = 1; level < depth; ++level) {
        text += "object P" + std::to_string(level) + ": TPanel\n";
    }
    for (int level = 0; level < depth; ++level) {
        text += "end\n";
    }
    return text;
}

struct TOutOfRange {
    const char* Name;
    const char* Text; // the offending property is always on line 4
    const char* Range;
};

class LayoutIntegerRange : public LayoutLimits,
                           public ::testing::WithParamInterface<TOutOfRange> {};

// Each was once read as it stood and overflowed later: placing the label, scaling the
// edges to another density, centring the form.
TEST_P(LayoutIntegerRange, IsRefusedWhenReadNamingTheLine) {
    uitest::TScreenOverride otherDensity(96);
    ExpectRefused(GetParam().Text, 4, GetParam().Range);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutIntegerRange,
    ::testing::Values(
        TOutOfRange{"LabelSpacing",
                    "object Root: TLimitsForm\n  object E: TLabeledEdit\n    Left = 5\n"
                    "    LabelSpacing = 2147483647\n  end\nend\n",
                    "out of range -1000000..1000000"},
        TOutOfRange{"EdgeBeyondTheRange",
                    "object Root: TLimitsForm\n  PixelsPerInch = 120\n  object P: TPanel\n"
                    "    Left = 2000000000\n    Width = 2000000000\n  end\nend\n",
                    "out of range -1000000..1000000"},
        TOutOfRange{"ClientWidth",
                    "object Root: TLimitsForm\n  Position = poScreenCenter\n  # centred\n"
                    "  ClientWidth = -2147483648\nend\n",
                    "out of range 0..1000000"},
        TOutOfRange{"PixelsPerInch",
                    "object Root: TLimitsForm\n  Scaled = True\n  # no density\n"
                    "  PixelsPerInch = 0\nend\n",
                    "out of range 1..10000"},
        TOutOfRange{"FontHeight",
                    "object Root: TLimitsForm\n  object L: TLabel\n  # huge\n"
                    "    Font.Height = -2147483648\n  end\nend\n",
                    "out of range -10000..10000"},
        TOutOfRange{"ConstraintBeyond32Bits",
                    "object Root: TLimitsForm\n  object L: TLabel\n  # huge\n"
                    "    Constraints.MaxWidth = 2147483648\n  end\nend\n",
                    "out of range 0..2147483647"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The extremes the reader accepts load, and scale to a denser screen without trouble.
TEST_F(LayoutLimits, TheLargestAcceptedValuesLoadAndScale) {
    uitest::TScreenOverride denser(144);
    auto* form = new TLimitsForm(ui::Application, R"(object Root: TLimitsForm
  PixelsPerInch = 120
  Scaled = True
  ClientWidth = 1000000
  object P: TPanel
    Left = 1000000
    Top = -1000000
    Width = 1000000
    Height = 1000000
  end
  object E: TLabeledEdit
    LabelPosition = lpAbove
    Top = -1000000
    LabelSpacing = 1000000
  end
end
)");
    const auto& panel = static_cast<const ui::TControl&>(*form->FindComponent("P"));
    EXPECT_EQ(panel.Left(), 1200000);
    EXPECT_EQ(panel.Top(), -1200000);
    EXPECT_EQ(panel.Width(), 1200000);
    const auto& edit = static_cast<const ui::TLabeledEdit&>(*form->FindComponent("E"));
    EXPECT_EQ(edit.LabelSpacing(), 1200000);
    EXPECT_EQ(edit.EditLabel()->Top(),
              edit.Top() - edit.EditLabel()->Height() - edit.LabelSpacing());
    delete form;
}

struct TNesting {
    int Depth;
    bool Loads;
};

class LayoutNesting : public LayoutLimits, public ::testing::WithParamInterface<TNesting> {};

// 20,000 levels once overflowed the stack; 5,000 took seconds. The limit is generous for a
// form and refuses both at the first object beyond it, before anything is built.
TEST_P(LayoutNesting, LoadsUpToTheLimitAndIsRefusedAtTheFirstObjectBeyond) {
    const TNesting& c = GetParam();
    if (!c.Loads) {
        ExpectRefused(Nested(c.Depth), ui::MaxLayoutNesting + 1,
                      "objects nested more than 256 levels deep");
        return;
    }
    auto* form = new TLimitsForm(ui::Application, Nested(c.Depth));
    const std::string deepest = "P" + std::to_string(c.Depth - 1);
    const auto* control = static_cast<const ui::TControl*>(form->FindComponent(deepest));
    ASSERT_NE(control, nullptr);
    int levels = 1;
    for (const ui::TControl* up = control; up->Parent(); up = up->Parent()) {
        ++levels;
    }
    EXPECT_EQ(levels, c.Depth);
    form->HandleNeeded(); // every window inside the one above it
    delete form;
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutNesting,
                         ::testing::Values(TNesting{ui::MaxLayoutNesting, true},
                                           TNesting{ui::MaxLayoutNesting + 1, false},
                                           TNesting{5000, false}, TNesting{20000, false}),
                         [](const auto& info) { return std::to_string(info.param.Depth); });

// Names are checked against a set now, not by a search per component: the same rule, a
// name used twice anywhere in the tree, must still hold at every depth.
TEST_F(LayoutLimits, ANameUsedTwiceIsRefusedWhereverTheTwoAre) {
    std::string deep = Nested(40);
    deep.replace(deep.find("P39: TPanel"), 3, "P3");
    ExpectRefused(deep, 40, "a component named P3 already exists");
    ExpectRefused("object Root: TLimitsForm\n  object A: TPanel\n    object Root: TLabel\n"
                  "    end\n  end\nend\n",
                  3, "a component named Root already exists");
}

TEST_F(LayoutLimits, FiveThousandSiblingsLoadEachUnderItsOwnName) {
    constexpr int count = 5000;
    std::string text = "object Root: TLimitsForm\n";
    for (int i = 0; i < count; ++i) {
        text += "  object L" + std::to_string(i) + ": TLabel\n  end\n";
    }
    text += "end\n";
    auto* form = new TLimitsForm(ui::Application, text);
    EXPECT_EQ(form->ComponentCount(), count);
    EXPECT_EQ(form->ControlCount(), count);
    EXPECT_EQ(form->Components(count - 1)->Name(), "L4999");
    delete form;
}

} // namespace
