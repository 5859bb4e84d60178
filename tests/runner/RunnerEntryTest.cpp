// The runner entry: title, main form, modal display, freeing, and a run inside the modal
// window closed by the user.

#include "RunnerFixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;

namespace {

class RunnerEntry : public RunnerFixture {
protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        TestFramework::ClearRegistry();
        componentsBefore_ = ui::Application->ComponentCount();
    }
    void TearDown() override {
        TestFramework::ClearRegistry();
        EXPECT_EQ(ui::Application->ComponentCount(), componentsBefore_)
            << "the window was not freed";
        EXPECT_EQ(ui::Application->MainForm(), nullptr);
        RunnerFixture::TearDown();
    }

    // Runs `step` on the runner window once it shows, from the modal loop. Until the
    // fixture ends, a guard ends the modal loop after ten seconds whatever happens, by its
    // modal result (not by closing, which is what the tests exercise), and fails the test.
    void WhenShown(std::function<void(TGUITestRunner&)> step) {
        guard_ = std::make_unique<QTimer>();
        guard_->setSingleShot(true);
        QObject::connect(guard_.get(), &QTimer::timeout, [this] {
            timedOut_ = true;
            ADD_FAILURE() << "the runner window was still open after ten seconds";
            for (int i = 0; i < ui::Application->ComponentCount(); ++i) {
                auto* form = dynamic_cast<ui::TForm*>(ui::Application->Components(i));
                if (form && form->Modal()) {
                    form->SetModalResult(ui::mrCancel);
                }
            }
        });
        guard_->start(10000);
        QTimer::singleShot(0, qApp, [step = std::move(step)] {
            auto* form = dynamic_cast<TGUITestRunner*>(ui::Application->MainForm());
            if (form) {
                step(*form);
            } else {
                ADD_FAILURE() << "the runner window is not the main form";
            }
        });
    }
    bool TimedOut() const { return timedOut_; }

private:
    int componentsBefore_ = 0;
    bool timedOut_ = false;
    std::unique_ptr<QTimer> guard_;
};

} // namespace

TEST_F(RunnerEntry, WithNothingRegisteredTheWindowIsEmptyAndRunIsDisabled) {
    bool checked = false;
    WhenShown([&](TGUITestRunner& form) {
        EXPECT_EQ(ui::Application->Title(), "DUnit");
        EXPECT_EQ(form.Window()->windowTitle(), "DUnit");
        EXPECT_TRUE(form.Modal());
        EXPECT_TRUE(form.Window()->isVisible());
        EXPECT_EQ(form.Model().rowCount(), 0);
        EXPECT_FALSE(form.Action("RunAction")->isEnabled());
        checked = true;
        form.Close();
    });
    GUITestRunner::RunRegisteredTests();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(TimedOut());
}

TEST_F(RunnerEntry, RegisteredTestsRunWithF9AndTheWindowClosesAndIsFreed) {
    TestFramework::RegisterTest(TestFramework::TestSuiteOf<TFakeTests>());
    QString runs;
    WhenShown([&](TGUITestRunner& form) {
        const QModelIndex root = form.Model().index(0, 0);
        EXPECT_EQ(root.data().toString(),
                  QString::fromStdString(TestFramework::RegisteredTests()->Name()));
        EXPECT_EQ(form.Model().index(0, 0, root).data().toString(), "TFakeTests");
        QApplication::setActiveWindow(form.Window());
        QTest::keyClick(form.Window(), Qt::Key_F9);
        EXPECT_TRUE(WaitFor([&] { return !form.Running(); }));
        runs = form.Counter("RunCounter")->text();
        form.Window()->close(); // the close box
    });
    GUITestRunner::RunRegisteredTests();
    EXPECT_EQ(runs, "4");
    EXPECT_FALSE(TimedOut());
}

TEST_F(RunnerEntry, ClosingTheModalWindowDuringARunStopsItThenCloses) {
    auto suite = std::make_shared<TTestSuite>("Slow");
    int ran = 0;
    for (int i = 0; i < 20; ++i) {
        suite->AddTest(StepTest([&ran, i] {
            ++ran;
            if (i == 2) {
                ui::Application->MainForm()->View()->close();
            }
        }));
    }
    TestFramework::RegisterTest(suite);
    WhenShown([](TGUITestRunner& form) { form.Action("RunAction")->trigger(); });
    GUITestRunner::RunRegisteredTests();
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(TimedOut());
}

// The runner is the main form, shown modally as the program's main loop: an Esc that no
// control takes is no cancel there, unlike in a test's form, and the program goes on.
TEST_F(RunnerEntry, EscInTheWindowDoesNotEndTheProgram) {
    TestFramework::RegisterTest(TestFramework::TestSuiteOf<TFakeTests>());
    bool shownAfterEsc = false;
    WhenShown([&](TGUITestRunner& form) {
        QTest::keyClick(form.Window(), Qt::Key_Escape); // as one no control took
        QCoreApplication::processEvents();
        // A close asked for ends the modal display with a result: none asked.
        shownAfterEsc = form.ModalResult() == ui::mrNone && !ui::Application->Terminated();
        form.Window()->close();
    });
    GUITestRunner::RunRegisteredTests();
    EXPECT_TRUE(shownAfterEsc);
    EXPECT_FALSE(TimedOut());
}

// A test whose tree cannot be built: the entry frees the window and lets the error pass.
TEST_F(RunnerEntry, TheWindowIsFreedAndSavedWhenHandingOverRaises) {
    EXPECT_THROW(GUITestRunner::RunTest(std::make_shared<TBrokenSuite>()), std::runtime_error);
    // Auto-save is on by default: the window saved on its way out.
    QFile file(QString::fromStdString(SettingsPath));
    EXPECT_TRUE(file.exists());
}
