// Forms and their controls as a screen reader meets them, through Qt's accessibility
// interfaces: a form shown modally is a dialog, and an edit is named by the label that
// names it on the form, not by the group box around it.

#include "TestSupport.h"
#include "platform/ui/StdCtrls.h"
#include "suite/testUnit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>

#include <memory>
#include <string>

namespace {

using testUnit::TtestForm;

class FormAccessibility : public uitest::TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        QAccessible::setActive(true);
    }
    void TearDown() override {
        QAccessible::setActive(false);
        TUiTest::TearDown();
    }
};

QAccessibleInterface* Interface(QWidget* widget) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(found, nullptr);
    return found;
}

TEST_F(FormAccessibility, TheTestFormIsADialogWhileShownModallyAndItsEditsAreNamedByTheirLabels) {
    auto* form = new TtestForm(ui::Application);
    QAccessibleInterface* window = Interface(form->Handle());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Scaling test form");
    EXPECT_EQ(Interface(form->Edit1->Handle())->text(QAccessible::Name), "Name:");
    EXPECT_EQ(Interface(form->LabeledEdit1->Handle())->text(QAccessible::Name), "Description:");

    uitest::TModalWatchdog watchdog(*form);
    QAccessible::Role shownAs = QAccessible::NoRole;
    bool modalState = false;
    After(0, [&] {
        shownAs = window->role();
        modalState = window->state().modal;
        form->Close();
    });
    form->ShowModal();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(shownAs, QAccessible::Dialog);
    EXPECT_TRUE(modalState);
    EXPECT_EQ(window->role(), QAccessible::Window);
    form->Close();
}

// Which label names an edit: a labeled edit's own label wherever it stands; else a caption
// ending in ':' just left of the edit on its row, made before or after the edit.
struct TLabelCase {
    const char* Name;
    const char* Caption;
    int Left, Top; // the label's, 80 x 20; the edit stands at (100, 10), 120 x 24
    bool LabelFirst;
    const char* Expected;
};

class LabelledEdits : public FormAccessibility, public ::testing::WithParamInterface<TLabelCase> {};

TEST_P(LabelledEdits, AnEditIsNamedByTheLabelBesideIt) {
    const TLabelCase& c = GetParam();
    auto* form = new ui::TForm(ui::Application);
    auto* box = new ui::TGroupBox(form);
    box->SetParent(form);
    box->SetCaption("Sample fields");
    box->SetBounds(0, 0, 300, 100);
    const auto makeLabel = [&] {
        auto* label = new ui::TLabel(form);
        label->SetParent(box);
        label->SetCaption(c.Caption);
        label->SetBounds(c.Left, c.Top, 80, 20);
    };
    if (c.LabelFirst) {
        makeLabel();
    }
    auto* edit = new ui::TEdit(form);
    edit->SetParent(box);
    edit->SetBounds(100, 10, 120, 24);
    if (!c.LabelFirst) {
        makeLabel();
    }
    form->HandleNeeded();
    EXPECT_EQ(Interface(edit->Handle())->text(QAccessible::Name).toStdString(), c.Expected);
    form->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LabelledEdits,
    ::testing::Values(TLabelCase{"LeftOnItsRow", "Name:", 10, 12, true, "Name:"},
                      TLabelCase{"MadeAfterTheEdit", "Name:", 10, 12, false, "Name:"},
                      TLabelCase{"MnemonicLeftOut", "&Name:", 10, 12, true, "Name:"},
                      TLabelCase{"NoColonNoName", "Designed at 120 ppi", 10, 12, true,
                                 "Sample fields"},
                      TLabelCase{"AnotherRow", "Name:", 10, 60, true, "Sample fields"},
                      TLabelCase{"RightOfTheEdit", "Name:", 230, 12, true, "Sample fields"},
                      TLabelCase{"FarToTheLeft", "Name:", -200, 12, true, "Sample fields"}),
    [](const ::testing::TestParamInfo<TLabelCase>& info) { return std::string(info.param.Name); });

// A labeled edit keeps its own label whatever else stands beside it.
TEST_F(FormAccessibility, ALabeledEditIsNamedByItsOwnLabel) {
    auto* form = new ui::TForm(ui::Application);
    auto* edit = new ui::TLabeledEdit(form);
    edit->SetParent(form);
    edit->SetBounds(100, 40, 120, 24);
    edit->EditLabel()->SetCaption("Description");
    edit->SetLabelPosition(ui::TLabelPosition::lpAbove);
    form->HandleNeeded();
    EXPECT_EQ(Interface(edit->Handle())->text(QAccessible::Name), "Description");
    form->Release();
}

} // namespace
