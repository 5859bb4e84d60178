// The life of a form: deferred release, modal display, the application's windows and
// its error box. The cases follow the test form's states: created, shown modally,
// release pending, freed.

#include "platform/ui/Forms.h"
#include "TestSupport.h"
#include "platform/system/SysUtils.h"
#include "suite/testUnit.h"
#include "tests/common/FormProbes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <stdexcept>

namespace {

using formprobes::TDestroyProbe;
using testUnit::TtestForm;
using uitest::TModalWatchdog;

// Shared ground for the form tests. The forms are raw pointers owned by the application, so each
// test must see its own forms freed, by ProcessMessages or by delete. The usual path is Close,
// which runs the close handler and posts a release request, then ProcessMessages, which carries
// the request out and bumps the test's counter.
class FormLifecycle : public uitest::TUiTest {
protected:
    // A fresh test form owned by the application, with a probe counting its frees.
    TtestForm* NewTestForm(int& destroyed) {
        auto* form = new TtestForm(ui::Application);
        // The probe keeps counting through the reference, so the caller's counter must outlive the
        // form.
        new TDestroyProbe(form, destroyed);
        return form;
    }

    // Wraps the form's own close handler to count calls and record what was proposed.
    void CountCloses(ui::TForm& form) {
        // The old handler is copied into the lambda before SetOnClose replaces it, so the form
        // still does what it did before. Call this once per form, or a close is recorded twice.
        form.SetOnClose(
            [this, original = form.OnClose()](ui::TObject* sender, ui::TCloseAction& action) {
                // Recorded before the original handler runs, because that handler may change the
                // action: the list holds what was proposed, not what was decided.
                proposed_.push_back(action);
                original(sender, action);
            });
    }

    std::vector<ui::TCloseAction> proposed_;
};

TEST_F(FormLifecycle, ClosedWithoutBeingShownIsFreedOnlyWhenALoopRuns) {
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    CountCloses(*form);
    // Taken after the form was created, so it includes the form and must drop by exactly one when
    // the form is freed.
    const int owned = ui::Application->ComponentCount();

    form->Close();

    EXPECT_EQ(proposed_, std::vector{ui::caHide});
    EXPECT_EQ(destroyed, 0) << "Close itself frees nothing";
    EXPECT_TRUE(form->HandleAllocated()) << "the request needs the form's own window";
    EXPECT_EQ(ui::Application->PostedCount(), 1u);

    // Qt's own event processing never handles the application's requests.
    QCoreApplication::processEvents();
    EXPECT_EQ(destroyed, 0);

    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ui::Application->ComponentCount(), owned - 1) << "the form left its owner";
}

TEST_F(FormLifecycle, SeveralReleasePendingFormsAreEachFreedOnce) {
    int destroyed[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        NewTestForm(destroyed[i])->Close();
    }
    // A second close of a release-pending form posts a second request, nothing more.
    TtestForm* twice = NewTestForm(destroyed[3]);
    twice->Close();
    twice->Close();
    // Three forms closed once and one closed twice make 3 + 2 = 5 requests for four forms. The
    // fifth finds its form already gone and must do nothing.
    EXPECT_EQ(ui::Application->PostedCount(), 5u);

    ui::Application->ProcessMessages();

    for (int count : destroyed) {
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(ui::Application->PostedCount(), 0u);
}

TEST_F(FormLifecycle, NestedModalLoopFreesFormsClosedBeforeItStarted) {
    int destroyedEarlier[2] = {0, 0};
    NewTestForm(destroyedEarlier[0])->Close();
    NewTestForm(destroyedEarlier[1])->Close();

    int destroyedShown = 0;
    TtestForm* shown = NewTestForm(destroyedShown);
    TModalWatchdog watchdog(*shown);
    // A value no count can have, so the check below also fails if the callback never ran.
    int freedWhileShown = -1;
    // Scheduled before ShowModal because that call does not return until the form closes; the
    // callback runs inside the modal loop. It reads the counters before closing, so the two
    // earlier forms must have been freed by the loop itself.
    After(50, [&] {
        freedWhileShown = destroyedEarlier[0] + destroyedEarlier[1];
        shown->Close();
    });

    const ui::TModalResult result = shown->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(freedWhileShown, 2) << "the modal loop handles requests posted before it";
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_EQ(destroyedShown, 0) << "the shown form still exists when ShowModal returns";
    EXPECT_FALSE(shown->Visible());
    // The shown form's own request was posted by the Close that ended the loop, so it is still
    // waiting and needs this outer run.
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyedShown, 1);
}

TEST_F(FormLifecycle, CloseBoxOnAModalFormRunsTheHandlerAndASecondCloseFreesOnce) {
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    CountCloses(*form);
    TModalWatchdog watchdog(*form);
    bool visibleWhileModal = false;
    After(50, [&] {
        // Read inside the loop, since the window is hidden again by the time ShowModal returns.
        visibleWhileModal = form->Handle()->isVisible();
        formprobes::ClickCloseBox(*form);
    });

    const ui::TModalResult result = form->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(visibleWhileModal);
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_EQ(proposed_, std::vector{ui::caHide}) << "the close handler ran once, in the loop";
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Handle()->isVisible()) << "the window is hidden";
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(ui::Application->PostedCount(), 1u) << "returned without handling the release";

    form->Close(); // the test's own close in its cleanup
    // The form still exists after its modal display, so closing it again is valid: the handler
    // runs a second time and a second request joins the first. Two requests must still free the
    // form only once.
    EXPECT_EQ(proposed_.size(), 2u);
    EXPECT_EQ(ui::Application->PostedCount(), 2u);

    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

// Esc in a control that does not take it (the form's edit) closes a modal form through
// its close handler, as the close box does; with a modifier, or on a form shown without
// a modal loop, it closes nothing.
TEST_F(FormLifecycle, EscClosesOnlyAModalFormThroughItsCloseHandler) {
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    CountCloses(*form);
    QWidget* edit = form->Edit1->Handle();
    form->Show();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(proposed_.empty()) << "a form shown without a modal loop stays";
    EXPECT_TRUE(form->Visible());
    // Needed before the modal part, since ShowModal refuses a form that is already visible.
    form->Hide();

    TModalWatchdog watchdog(*form);
    // Starts at a count the test cannot reach, so the expected 0 can only come from the callback.
    std::size_t closesAfterShiftEsc = 99;
    After(50, [&] {
        QTest::keyClick(edit, Qt::Key_Escape, Qt::ShiftModifier);
        // Read between the two key presses, so a close caused by Shift+Esc cannot be mistaken for
        // the one that plain Esc causes.
        closesAfterShiftEsc = proposed_.size();
        QTest::keyClick(edit, Qt::Key_Escape);
    });

    const ui::TModalResult result = form->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(closesAfterShiftEsc, 0u) << "Shift+Esc is no cancel";
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_EQ(proposed_, std::vector{ui::caHide}) << "the close handler ran once";
    EXPECT_FALSE(form->Visible());
    form->Close(); // the test's own close in its cleanup
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(FormLifecycle, ModalDisplayDisablesTheOtherWindowsAndEnablesThemAfter) {
    int destroyedOther = 0;
    int destroyedShown = 0;
    TtestForm* other = NewTestForm(destroyedOther);
    other->Show();
    TtestForm* shown = NewTestForm(destroyedShown);
    TModalWatchdog watchdog(*shown);
    // Both flags start at the opposite of what is expected, so the test fails if the callback
    // never runs.
    bool otherEnabledDuring = true;
    bool shownEnabledDuring = false;
    After(50, [&] {
        otherEnabledDuring = other->Handle()->isEnabled();
        shownEnabledDuring = shown->Handle()->isEnabled();
        shown->Close();
    });

    shown->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(otherEnabledDuring);
    EXPECT_TRUE(shownEnabledDuring);
    // The other window must be usable again as soon as ShowModal returns, before any further
    // messages are processed.
    EXPECT_TRUE(other->Handle()->isEnabled());
    other->Close();
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyedOther + destroyedShown, 2);
}

// Each refusal leaves the form as it was; the test's cleanup still closes it.
struct TRefusal {
    const char* Name;
    // A plain function pointer, so the lambdas that fill it cannot capture anything; they work
    // only on the form they are given.
    void (*Prepare)(ui::TForm&);
};

class ShowModalRefusal : public uitest::TUiTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(ShowModalRefusal, RaisesInvalidOperation) {
    int destroyed = 0;
    auto* form = new TtestForm(ui::Application);
    new TDestroyProbe(form, destroyed);
    GetParam().Prepare(*form);
    // Read after Prepare, because the Visible case shows the form. The check below then means
    // "unchanged", whether that is true or false.
    const bool wasVisible = form->Visible();

    EXPECT_THROW(form->ShowModal(), sys::EInvalidOperation);

    EXPECT_EQ(form->Visible(), wasVisible);
    EXPECT_FALSE(form->Modal());
    // The refused form is still an ordinary one: Close posts its release even when it is disabled
    // or an MDI child, and the next run frees it.
    form->Close();
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, ShowModalRefusal,
                         ::testing::Values(TRefusal{"Visible",
                                                    [](ui::TForm& form) {
                                                        form.Show();
                                                    }},
                                           TRefusal{"Disabled",
                                                    [](ui::TForm& form) {
                                                        form.SetEnabled(false);
                                                    }},
                                           TRefusal{"MdiChild",
                                                    [](ui::TForm& form) {
                                                        form.SetFormStyle(ui::fsMDIChild);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FormLifecycle, ShowModalRefusesAFormThatIsAlreadyModal) {
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    TModalWatchdog watchdog(*form);
    bool refused = false;
    // The second ShowModal has to come from inside the first one's loop, as only then is the form
    // modal. The exception is caught here because, if it left the callback, Close would be skipped
    // and the form would stay open.
    After(50, [&] {
        try {
            form->ShowModal();
        } catch (const sys::EInvalidOperation&) {
            refused = true;
        }
        form->Close();
    });

    form->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(refused);
    // The refused inner call must not disturb the outer one, which still ends normally and clears
    // the modal state.
    EXPECT_FALSE(form->Modal());
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(FormLifecycle, ExceptionsFromEventHandlersAreShownAndTheLoopGoesOn) {
    ui::Application->SetTitle("Scaling tests");
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    form->Edit1->SetOnChange([](ui::TObject*) { throw sys::EInvalidOperation("edit handler"); });
    TModalWatchdog watchdog(*form);
    // A timer's handler raises, then a signal's handler (the user types into the edit).
    After(20, [] { throw std::runtime_error("timer handler"); });
    // Typing changes the text, which calls the throwing OnChange. It comes 20 ms after the timer's
    // exception, which fixes the order of the two boxes checked below.
    After(40, [&] { QTest::keyClicks(static_cast<QLineEdit*>(form->Edit1->View()), "x"); });
    bool loopWentOn = false;
    // Runs after both exceptions, so reaching it shows that neither of them ended the loop. It is
    // also what closes the form.
    After(80, [&] {
        loopWentOn = true;
        form->Close();
    });

    form->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(loopWentOn);
    // An assertion rather than an expectation, since the lines below index both entries.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].Caption, "Scaling tests");
    EXPECT_EQ(boxes_[0].Text, "timer handler");
    EXPECT_EQ(boxes_[1].Caption, "Scaling tests");
    EXPECT_EQ(boxes_[1].Text, "edit handler");
    EXPECT_EQ(form->Edit1->Text(), "Edit boxx") << "the edit took the typing before raising";
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(FormLifecycle, TheRuntimeReportsThroughTheApplicationsErrorBox) {
    ui::Application->SetTitle("DUnit");
    // No form and no loop are involved: the exception is handed over directly, and its message
    // must arrive in a box under the application's title.
    sys::ReportException(std::make_exception_ptr(sys::EResNotFound("missing thing")));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Caption, "DUnit");
    EXPECT_EQ(boxes_[0].Text, "missing thing");
}

TEST_F(FormLifecycle, OnlyTheFirstFormCreatedThroughTheApplicationIsTheMainForm) {
    // The test is meaningless if an earlier one left a main form behind, so it stops here in that
    // case.
    ASSERT_EQ(ui::Application->MainForm(), nullptr);
    auto* viaConstructor = new TtestForm(ui::Application);
    EXPECT_EQ(ui::Application->MainForm(), nullptr) << "test forms are never the main form";
    // CreateForm makes the first form it builds the main form; the one built by its constructor
    // above did not take the place, although it has the same owner.
    auto* first = ui::Application->CreateForm<TtestForm>();
    auto* second = ui::Application->CreateForm<TtestForm>();
    EXPECT_EQ(ui::Application->MainForm(), first);
    EXPECT_EQ(first->Owner(), ui::Application);
    EXPECT_EQ(second->Owner(), ui::Application);
    delete first;
    // Freeing the main form clears the pointer; the second form is not promoted in its place.
    EXPECT_EQ(ui::Application->MainForm(), nullptr);
    delete second;
    delete viaConstructor;
}

TEST_F(FormLifecycle, AReleaseRequestForAFormFreedMeanwhileHasNoEffect) {
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    form->Close();
    // The request posted by Close is still queued when the form goes. Handling it later must
    // neither touch the freed form nor free it again, so the counter stays at 1.
    delete form; // freed by other means before any loop ran
    EXPECT_EQ(destroyed, 1);
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(FormLifecycle, AReleaseHandledDuringTheFormsOwnModalLoopWaitsUntilItEnds) {
    int destroyed = 0;
    TtestForm* form = NewTestForm(destroyed);
    // Posted directly, without Close, so the form's own modal loop is the first to meet the
    // request. Freeing the form there would pull it from under the running ShowModal.
    form->Release(); // pending before the form is shown
    TModalWatchdog watchdog(*form);
    int destroyedDuringLoop = -1;
    After(50, [&] {
        destroyedDuringLoop = destroyed;
        form->Close();
    });

    form->ShowModal();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(destroyedDuringLoop, 0);
    // The request outlives the loop: the form is still there when ShowModal returns, and the next
    // ProcessMessages frees it.
    EXPECT_EQ(destroyed, 0);
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

// A form whose window cannot be created the first time it is needed.
class TWindowFailsOnceForm : public ui::TForm {
public:
    using TForm::TForm;

protected:
    QWidget* CreateWidget(QWidget* parentWidget) override {
        if (!failed_) {
            // Set before the throw, so only the first attempt fails and the next one gets a real
            // window from TForm.
            failed_ = true;
            throw std::runtime_error("no window this time");
        }
        return TForm::CreateWidget(parentWidget);
    }

private:
    bool failed_ = false;
};

TEST_F(FormLifecycle, AModalDisplayWhoseWindowCannotBeCreatedLeavesTheFormAsItWas) {
    int destroyed = 0;
    auto* form = new TWindowFailsOnceForm(ui::Application);
    new TDestroyProbe(form, destroyed);

    // The failure strikes partway through ShowModal, so the modal state must be undone on the way
    // out. If it stayed set, the second ShowModal below would be refused.
    EXPECT_THROW(form->ShowModal(), std::runtime_error);
    EXPECT_FALSE(form->Modal());
    EXPECT_FALSE(form->Visible());

    // A second modal display is not refused as "already modal"; it runs and ends.
    TModalWatchdog watchdog(*form);
    // This form class sets no close handler of its own, so closing it here ends the modal loop and
    // the form can still be used afterwards.
    After(50, [&] { form->Close(); });
    EXPECT_EQ(form->ShowModal(), ui::mrCancel);
    EXPECT_FALSE(watchdog.Fired());

    // Close works as for any form that is not modal: here it frees the form.
    form->SetOnClose([](ui::TObject*, ui::TCloseAction& action) { action = ui::caFree; });
    // The handler set above turns the action into caFree, so this close releases the form, and the
    // counter reaches 1 once the messages are processed.
    form->Close();
    ui::Application->ProcessMessages();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
