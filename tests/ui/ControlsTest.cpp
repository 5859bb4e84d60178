// Controls on real windows: the model mirrored onto the Qt widgets, and the constraint
// change that resizes a windowed control only while its window exists.

#include "TestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class Controls : public uitest::TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        // Each test gets a new form whose window does not exist until HandleNeeded is called, so
        // tests can look at controls both before and after that point.
        form_ = new ui::TForm(ui::Application);
        form_->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override {
        // Frees the controls still left on the form as well, and has to come before the base class
        // takes down its own state.
        delete form_;
        TUiTest::TearDown();
    }

    // The form is the owner whatever the parent is, so a control inside a panel still counts among
    // the form's components.
    template <class C> C* Add(ui::TWinControl* parent, int left, int top, int width, int height) {
        auto* control = new C(form_);
        control->SetParent(parent);
        control->SetBounds(left, top, width, height);
        return control;
    }

    ui::TForm* form_ = nullptr;
};

TEST_F(Controls, AConstraintChangeResizesAWindowedControlOnlyWhileItsWindowExists) {
    auto* panel = Add<ui::TPanel>(form_, 10, 10, 200, 100);
    auto* label = Add<ui::TLabel>(form_, 10, 120, 200, 20);

    panel->Constraints().SetMaxWidth(150);
    label->Constraints().SetMaxWidth(150);
    EXPECT_EQ(panel->Width(), 200) << "no window yet: the panel keeps its size";
    EXPECT_EQ(label->Width(), 150) << "a label resizes at once";

    form_->HandleNeeded();
    ASSERT_TRUE(panel->HandleAllocated());
    // Creating the window does not apply the waiting limit: the width is still 200, not 150.
    EXPECT_EQ(panel->View()->width(), 200);

    // Changing only the height limit also brings in the width limit set earlier, so 200 x 100
    // becomes 150 x 130.
    panel->Constraints().SetMinHeight(130);
    EXPECT_EQ(panel->Height(), 130);
    EXPECT_EQ(panel->Width(), 150) << "the size is applied again under all constraints";
    EXPECT_EQ(panel->View()->geometry(), QRect(10, 10, 150, 130));
    label->Constraints().SetMaxWidth(90);
    EXPECT_EQ(label->View()->width(), 90);
}

TEST_F(Controls, ALabelIsDrawnInsideItsParentsWindowWhileThatExists) {
    auto* box = Add<ui::TGroupBox>(form_, 10, 10, 300, 200);
    box->SetCaption("Fields");
    auto* label = Add<ui::TLabel>(box, 12, 30, 120, 20);
    label->SetCaption("Name:");
    EXPECT_EQ(label->View(), nullptr);

    form_->HandleNeeded();
    auto* qlabel = qobject_cast<QLabel*>(label->View());
    ASSERT_NE(qlabel, nullptr);
    EXPECT_EQ(qlabel->parentWidget(), box->View());
    EXPECT_EQ(qlabel->text(), "Name:");
    EXPECT_EQ(qlabel->geometry(), QRect(12, 30, 120, 20));
    EXPECT_EQ(qobject_cast<QGroupBox*>(box->View())->title(), "Fields");

    label->SetCaption("Full name:");
    // A negative height is a size in pixels, so -18 gives a pixel size of 18.
    label->SetFontHeight(-18);
    label->SetLeft(20);
    label->SetVisible(false);
    EXPECT_EQ(qlabel->text(), "Full name:");
    EXPECT_EQ(qlabel->font().pixelSize(), 18);
    EXPECT_EQ(qlabel->x(), 20);
    EXPECT_TRUE(qlabel->isHidden());

    // A label moved to another parent is drawn in that parent's window.
    label->SetParent(form_);
    // The view is read again instead of using qlabel, so the check holds whether or not the move
    // replaced the widget.
    ASSERT_NE(label->View(), nullptr);
    EXPECT_EQ(label->View()->parentWidget(), form_->View());
}

TEST_F(Controls, AnEditTakesTheUsersTypingAndReportsEveryChange) {
    auto* edit = Add<ui::TEdit>(form_, 10, 10, 200, 25);
    edit->SetText("abc");
    int changes = 0;
    // Set after the first SetText, so the initial "abc" is not counted.
    edit->SetOnChange([&](ui::TObject* sender) {
        EXPECT_EQ(sender, edit);
        ++changes;
    });
    form_->HandleNeeded();
    auto* line = qobject_cast<QLineEdit*>(edit->View());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "abc");

    QTest::keyClicks(line, "de");
    EXPECT_EQ(edit->Text(), "abcde");
    // One change for each key typed.
    EXPECT_EQ(changes, 2);

    edit->SetText("new");
    EXPECT_EQ(line->text(), "new");
    // Setting the text from code reports one change as well, not a second one when the widget
    // takes the new text.
    EXPECT_EQ(changes, 3);
}

TEST_F(Controls, ALabeledEditKeepsItsLabelBesideIt) {
    auto* edit = Add<ui::TLabeledEdit>(form_, 100, 50, 200, 24);
    ui::TBoundLabel* label = edit->EditLabel();
    label->SetCaption("Description:");
    EXPECT_EQ(label->Parent(), form_);
    EXPECT_EQ(label->Owner(), edit);
    EXPECT_EQ(label->Top(), 50 - label->Height() - 3) << "above the edit by default";
    EXPECT_EQ(label->Left(), 100);

    edit->SetLabelPosition(ui::TLabelPosition::lpLeft);
    // The zero position does not last: the label is placed again from its new size, at 100 - 80 -
    // 3 = 17. Label and edit are both 24 high, so the tops agree at 50.
    label->SetBounds(0, 0, 80, 24);
    EXPECT_EQ(label->Left(), 100 - 80 - 3);
    EXPECT_EQ(label->Top(), 50);
    edit->SetLeft(150);
    // Moving the edit takes the label along, from 17 to 67.
    EXPECT_EQ(label->Left(), 150 - 80 - 3);

    form_->HandleNeeded();
    ASSERT_NE(label->View(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(label->View())->text(), "Description:");
    delete edit; // the label goes with it
    // Both were children of the form, so a label left behind would make this 1.
    EXPECT_EQ(form_->ControlCount(), 0);
}

TEST_F(Controls, FreeingAContainerFreesItsControlsAndTheirWidgets) {
    auto* panel = Add<ui::TPanel>(form_, 0, 0, 200, 100);
    panel->SetCaption("Header");
    auto* edit = Add<ui::TEdit>(panel, 5, 5, 100, 25);
    form_->HandleNeeded();
    EXPECT_EQ(panel->View()->findChild<QLabel*>()->text(), "Header");
    // A QPointer turns null when its widget is destroyed, so it can be examined after the edit is
    // gone.
    QPointer<QWidget> editWidget = edit->View();
    ASSERT_TRUE(editWidget);
    const int owned = form_->ComponentCount();

    delete panel;

    EXPECT_TRUE(editWidget.isNull());
    // The panel and the edit. The edit is freed through its parent, yet must also leave the form,
    // which owns it.
    EXPECT_EQ(form_->ComponentCount(), owned - 2);
    EXPECT_EQ(form_->ControlCount(), 0);
}

} // namespace
