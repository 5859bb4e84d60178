/*
 * Checks the rules of a control's four size limits and what a change of them does to the control.
 * Writing a limit stores it, moves the opposite limit of the same axis if the two would cross, and
 * notifies the control once if anything changed. The notification then re-applies the current size
 * under the new limits, depending on whether the control is loading and, for a windowed one,
 * whether its window exists. The counting probes separate these two stages, since notifications
 * and sizes are checked independently. A last test covers who frees child controls.
 */
#include "ControlProbes.h"

#include "platform/system/SysUtils.h"

#include "tests/common/ParamNames.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

using probes::PlainControl;
using probes::Values;
using probes::WindowedControl;
using Index = ui::TSizeConstraints::TIndex;

struct SetterCase {
    const char* description;
    Values before;
    Index written;
    // Has 64 bits like the setter's argument, so that a number beyond an int reaches the range
    // check instead of being cut down on the way.
    std::int64_t value;
    Values after;
    // False where the value written equals the one stored; a drag still counts as a single
    // notification, though two limits change.
    bool notified;
};

void PrintTo(const SetterCase& c, std::ostream* out) {
    *out << c.description;
}

class SetterRuleTest : public ::testing::TestWithParam<SetterCase> {};

// With 200/100 on the height, a maximum of 50 pulls the minimum down to 50, and a minimum of 250
// pushes the maximum up to 250. The limit just written wins, and the partner moves only as far as
// needed. A maximum of 0 means no limit, so it never crosses the minimum: 200/100 becomes 0/100.
TEST_P(SetterRuleTest, StoresTheValueAndDragsACrossedPartner) {
    const SetterCase& c = GetParam();
    PlainControl control;
    probes::Put(control, c.before);
    // Confirms the starting set first, so that a wrong start is not mistaken for a fault of the
    // write under test.
    ASSERT_EQ(probes::Read(control), c.before);
    control.notifications = 0;

    control.Constraints().Set(c.written, c.value);

    EXPECT_EQ(probes::Read(control), c.after);
    EXPECT_EQ(control.notifications, c.notified ? 1 : 0);
}

// Values are MaxHeight/MinHeight/MaxWidth/MinWidth.
INSTANTIATE_TEST_SUITE_P(
    Rule, SetterRuleTest,
    ::testing::Values(
        SetterCase{"max height above min",
                   {200, 100, 0, 0},
                   Index::MaxHeight,
                   150,
                   {150, 100, 0, 0},
                   true},
        SetterCase{"max height below min drags min",
                   {200, 100, 0, 0},
                   Index::MaxHeight,
                   50,
                   {50, 50, 0, 0},
                   true},
        SetterCase{"max height 0 never drags",
                   {200, 100, 0, 0},
                   Index::MaxHeight,
                   0,
                   {0, 100, 0, 0},
                   true},
        SetterCase{"max width below min drags min",
                   {0, 0, 300, 200},
                   Index::MaxWidth,
                   120,
                   {0, 0, 120, 120},
                   true},
        SetterCase{"max width equal to min",
                   {0, 0, 300, 200},
                   Index::MaxWidth,
                   200,
                   {0, 0, 200, 200},
                   true},
        SetterCase{"min height above max drags max",
                   {200, 100, 0, 0},
                   Index::MinHeight,
                   250,
                   {250, 250, 0, 0},
                   true},
        SetterCase{"min height with no max",
                   {0, 100, 0, 0},
                   Index::MinHeight,
                   5000,
                   {0, 5000, 0, 0},
                   true},
        SetterCase{"min width above max drags max",
                   {0, 0, 300, 200},
                   Index::MinWidth,
                   301,
                   {0, 0, 301, 301},
                   true},
        SetterCase{"min width 0", {0, 0, 300, 200}, Index::MinWidth, 0, {0, 0, 300, 0}, true},
        SetterCase{"largest value",
                   {0, 0, 300, 200},
                   Index::MinWidth,
                   2147483647,
                   {0, 0, 2147483647, 2147483647},
                   true},
        SetterCase{"unchanged max height",
                   {200, 100, 0, 0},
                   Index::MaxHeight,
                   200,
                   {200, 100, 0, 0},
                   false},
        SetterCase{"unchanged zero", {0, 0, 0, 0}, Index::MinWidth, 0, {0, 0, 0, 0}, false},
        SetterCase{"other axis untouched",
                   {200, 100, 300, 200},
                   Index::MaxWidth,
                   10,
                   {200, 100, 10, 10},
                   true}),
    testnames::ByDescription());

// The accepted range is 0 to 2147483647. The bad values are the nearest ones outside it, -1 and
// 2147483648, and the lowest int. The check has to come before the store, the drag and the
// notification, or the values or the counter would differ after the twelve refused calls.
TEST(SizeConstraints, RangeErrorChangesNothing) {
    PlainControl control;
    probes::Put(control, {200, 100, 300, 200});
    control.notifications = 0;
    for (const std::int64_t bad :
         {std::int64_t{-1}, std::int64_t{2147483648}, std::int64_t{-2147483648LL}}) {
        for (const Index index :
             {Index::MaxHeight, Index::MaxWidth, Index::MinHeight, Index::MinWidth}) {
            EXPECT_THROW(control.Constraints().Set(index, bad), sys::ERangeError) << bad;
        }
    }
    EXPECT_EQ(probes::Read(control), (Values{200, 100, 300, 200}));
    EXPECT_EQ(control.notifications, 0);
}

// The target keeps its own constraints object and takes over only the values, so a pointer or
// reference to that object stays valid. The whole set is assigned as one change: three limits
// differ from the target's, yet it is notified once.
TEST(SizeConstraints, AssignCopiesIntoTheSameObject) {
    PlainControl source;
    probes::Put(source, {480, 480, 0, 480});
    PlainControl target;
    ui::TSizeConstraints* const before = &target.Constraints();

    target.SetConstraints(source.Constraints());

    EXPECT_EQ(&target.Constraints(), before);
    EXPECT_EQ(probes::Read(target), (Values{480, 480, 0, 480}));
    EXPECT_EQ(target.notifications, 1);
    target.SetConstraints(source.Constraints()); // the same values again: nothing happens
    EXPECT_EQ(target.notifications, 1);
}

// The change notification re-applies the size: at once without a window, only once the
// window exists for a windowed control, and never while loading.
TEST(ConstraintNotification, ControlWithoutWindowResizesAtOnce) {
    PlainControl label;
    label.SetBounds(0, 0, 300, 200);
    // The width of 300 is cut to the new maximum of 120; below, the height of 200 is lifted to the
    // new minimum of 250.
    label.Constraints().SetMaxWidth(120);
    EXPECT_EQ(label.Width(), 120);
    label.Constraints().SetMinHeight(250);
    EXPECT_EQ(label.Height(), 250);
}

TEST(ConstraintNotification, WindowedControlResizesOnlyWhenItsWindowExists) {
    WindowedControl panel;
    panel.SetBounds(10, 20, 300, 200);
    panel.Constraints().SetMaxWidth(120);
    EXPECT_FALSE(panel.HandleAllocated());
    EXPECT_EQ(panel.Width(), 300) << "no window yet: the size stays";

    // Creating the window does not re-apply the limits: the widget starts at the model's width of
    // 300, although the maximum is already 120.
    QWidget* widget = panel.Handle();
    ASSERT_TRUE(panel.HandleAllocated());
    EXPECT_EQ(widget->width(), 300);

    // A change on the height re-applies all limits, so the earlier maximum width takes effect only
    // now: 300 x 200 becomes 120 x 150, while the position 10, 20 is kept.
    panel.Constraints().SetMaxHeight(150);
    EXPECT_EQ(panel.Width(), 120);
    EXPECT_EQ(panel.Height(), 150);
    EXPECT_EQ(widget->geometry(), QRect(10, 20, 120, 150)) << "the widget mirrors the model";
}

// Loading holds back the resize, not the notification: the counter reaches 1 while the width stays
// 300.
TEST(ConstraintNotification, NothingResizesWhileLoading) {
    PlainControl label;
    label.SetBounds(0, 0, 300, 200);
    label.BeginLoading();
    label.Constraints().SetMaxWidth(120);
    EXPECT_EQ(label.notifications, 1);
    EXPECT_EQ(label.Width(), 300);
    label.EndLoading();

    WindowedControl panel;
    panel.SetBounds(0, 0, 300, 200);
    // With the window in place, a windowed control would resize at once, so it is loading alone
    // that keeps the width at 300 here.
    panel.HandleNeeded();
    panel.BeginLoading();
    panel.Constraints().SetMaxWidth(120);
    EXPECT_EQ(panel.Width(), 300);
    panel.EndLoading();
}

// Two relations are at work: all three controls are owned by the stack component, while two of
// them are also children of the third. Deleting the parent ends both, so neither child may be
// deleted or used afterwards, and the owner is left with nothing to free when it goes out of
// scope.
TEST(ControlModel, ChildControlsAreFreedWithTheirParentAndLeaveTheirOwner) {
    ui::TComponent owner(nullptr);
    auto* parent = new ui::TWinControl(&owner);
    auto* child = new ui::TControl(&owner);
    child->SetParent(parent);
    auto* windowedChild = new ui::TWinControl(&owner);
    windowedChild->SetParent(parent);
    // Only the child's window is asked for, but it needs its parent's window to sit in, so that
    // one is created first.
    windowedChild->HandleNeeded(); // creates the parent's window too
    EXPECT_TRUE(parent->HandleAllocated());
    EXPECT_EQ(owner.ComponentCount(), 3);

    delete parent; // frees its children; all three leave the owner's list
    EXPECT_EQ(owner.ComponentCount(), 0);
}

} // namespace
