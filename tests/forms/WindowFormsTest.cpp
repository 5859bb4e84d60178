// The user's form files in the runner window: opened into the tree under Forms, kept in
// their list and opened again by the next window, a file gone shown failed with its path, and
// a save (in several writes) running its test once.

#include "../runner/RunnerFixture.h"
#include "FormFiles.h"

#include "platform/runner/run/DensityRun.h"
#include "platform/runner/window/WindowForms.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace RunnerTests;
using formtest::Placed;
using formtest::UiForm;
namespace fs = std::filesystem;
using GUITestRunner::TTestStatus;

// The node of a test by its path's last part, or -1.
int NodeOf(GUITestRunner::TGUITestRunner& window, const std::string& name) {
    const auto& model = window.Model();
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.Test(node).Name() == name) {
            return node;
        }
    }
    return -1;
}

class WindowForms : public RunnerFixture {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Dir(name.c_str());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    GUITestRunner::TWindowForms& Attach(GUITestRunner::TGUITestRunner& window) {
        forms::TFormsSettings settings;
        return *new GUITestRunner::TWindowForms(window, settings, Dir("forms.list"));
    }
    const std::string Good = UiForm(Placed("QLabel", "text", 10, 10, 200, 30, "Fine"));
};

TEST_F(WindowForms, OpenedFilesJoinTheTreeUnderFormsAndComeBackInTheNextWindow) {
    const std::string file = Write("login.ui", Good);
    {
        auto& window = NewRunner();
        auto& forms = Attach(window);
        forms.Open({file});
        ASSERT_GE(NodeOf(window, "login_ui"), 0);
        EXPECT_GE(NodeOf(window, "TFakeTests"), 0); // the program's own tests stay
        const int node = NodeOf(window, "login_ui");
        EXPECT_EQ(window.Model().Test(window.Model().ParentOf(node)).Name(), "Forms");
        FreeRunner(window);
    }
    auto& next = NewRunner();
    auto& forms = Attach(next);
    EXPECT_EQ(forms.Paths(), (std::vector<std::string>{fs::absolute(file).string()}));
    EXPECT_GE(NodeOf(next, "login_ui"), 0);
}

// Run at all densities starts the console program, whose children need the files too.
TEST_F(WindowForms, ARunAtSeveralDensitiesGivesTheConsoleProgramTheFormFiles) {
    const std::string file = Write("login.ui", Good);
    auto& window = NewRunner();
    EXPECT_TRUE(GUITestRunner::FormFilesOf(window).empty());
    auto& forms = Attach(window);
    forms.Open({file, Dir(".")});
    const std::vector<std::string> files = GUITestRunner::FormFilesOf(window);
    ASSERT_EQ(files.size(), 2u);
    GUITestRunner::TDensityRequest request;
    request.Densities = {96, 144};
    request.Forms = files;
    request.Tests = {"Forms.login_ui"};
    const QStringList arguments = GUITestRunner::DensityArguments(request, "/tmp/run");
    EXPECT_TRUE(arguments.contains("--forms=" + QString::fromStdString(files[0])))
        << arguments.join(' ').toStdString();
    EXPECT_TRUE(arguments.contains("--forms=" + QString::fromStdString(files[1])));
    EXPECT_TRUE(arguments.contains("--test=Forms.login_ui"));
}

// The real console program's children make the same form tests the window shows.
TEST_F(WindowForms, RunAtAllDensitiesRunsTheFormTestsAtEach) {
    const std::string file =
        Write("clipped.ui", UiForm(Placed("QLabel", "tiny", 10, 10, 5, 5, "Far too long")));
    auto& window = NewRunner(std::make_shared<TestFramework::TTestSuite>("TestProgram"));
    auto& forms = Attach(window);
    forms.Open({file});
    window.SetConsoleProgram(CONSOLE_PROGRAM);
    ASSERT_TRUE(window.SetDensities("96,144"));
    window.RunAtAllDensities();
    ASSERT_TRUE(WaitFor([&] { return !window.Running(); }, 60000));
    const int node = NodeOf(window, "clipped_ui");
    ASSERT_GE(node, 0);
    ASSERT_EQ(window.Model().DensityCount(), 2);
    for (int column = 0; column < 2; ++column) { // 96, then 144
        EXPECT_EQ(window.Model().DensityStatus(column, node), TTestStatus::Passed) << column;
    }
    // Saved broken while the density view is on: it runs again at both densities.
    Write("clipped.ui", "<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"a\">\n");
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() == 1 && !window.Running(); }, 60000));
    const int again = NodeOf(window, "clipped_ui");
    ASSERT_EQ(window.Model().DensityCount(), 2);
    for (int column = 0; column < 2; ++column) {
        EXPECT_EQ(window.Model().DensityStatus(column, again), TTestStatus::Failed) << column;
    }
}

TEST_F(WindowForms, TheFileMenuOffersToOpenFormsAndAFolderOfThem) {
    auto& window = NewRunner();
    Attach(window);
    auto* main = qobject_cast<QMainWindow*>(window.View());
    ASSERT_NE(main, nullptr);
    QStringList texts;
    for (QAction* menu : main->menuBar()->actions()) {
        if (menu->text() == "&File") {
            for (QAction* action : menu->menu()->actions()) {
                texts << action->text();
            }
        }
    }
    EXPECT_TRUE(texts.contains("Open &forms...")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Open a fol&der of forms..."));
    EXPECT_EQ(texts.indexOf("Open &forms...") + 2, texts.size() - 1) << "before Quit";
}

TEST_F(WindowForms, AFolderOfFormsThatGainsOneShowsItsTest) {
    fs::create_directories(Dir("forms"));
    Write("forms/first.ui", Good);
    auto& window = NewRunner();
    auto& forms = Attach(window);
    forms.Open({Dir("forms")});
    ASSERT_GE(NodeOf(window, "first_ui"), 0);
    EXPECT_LT(NodeOf(window, "second_ui"), 0);
    Write("forms/second.ui", Good);
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() == 1 && !window.Running(); }, 20000));
    EXPECT_GE(NodeOf(window, "second_ui"), 0);
    EXPECT_GE(NodeOf(window, "first_ui"), 0);
}

TEST_F(WindowForms, AFileGoneFailsWithItsPath) {
    const std::string file = Write("gone.ui", Good);
    auto& window = NewRunner();
    auto& forms = Attach(window);
    forms.Open({file});
    fs::remove(file);
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() == 1 && !window.Running(); }, 20000));
    const int node = NodeOf(window, "gone_ui");
    ASSERT_GE(node, 0);
    EXPECT_EQ(window.Model().Status(node), TTestStatus::Failed);
}

TEST_F(WindowForms, ASaveInSeveralWritesRunsItsTestOnce) {
    const std::string file = Write("edited.ui", Good);
    auto& window = NewRunner();
    auto& forms = Attach(window);
    forms.Open({file});
    const int node = NodeOf(window, "edited_ui");
    ASSERT_GE(node, 0);
    EXPECT_EQ(window.Model().Status(node), TTestStatus::NotRun);
    // An editor's save: a temporary file written in two parts, then renamed over the form.
    const std::string temporary = Dir("edited.ui.tmp");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << Good.substr(0, 40);
        out.flush();
        out << Good.substr(40);
    }
    fs::rename(temporary, file);
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() >= 1 && !window.Running(); }, 20000));
    EXPECT_EQ(window.Model().Status(NodeOf(window, "edited_ui")), TTestStatus::Passed);
    // Whatever the watch still had to say of that save has been said: once.
    ASSERT_TRUE(WaitFor([&] { return !forms.ChangePending(); }, 20000));
    EXPECT_EQ(forms.ReRuns(), 1);
}

// A save re-runs that form's test alone: its result replaces its old one, and every other
// test keeps its status and time, its entries in the failure list and its part of the
// counters, as Run failed keeps them.
TEST_F(WindowForms, ASaveAfterARunKeepsTheOtherTestsResults) {
    const std::string file = Write("kept.ui", Good);
    auto& window = NewRunner(); // TFakeTests: one failure, two errors
    auto& forms = Attach(window);
    forms.Open({file});
    window.RunSelected();
    const auto& model = window.Model();
    const int form = NodeOf(window, "kept_ui");
    ASSERT_GE(form, 0);
    ASSERT_EQ(model.Status(form), TTestStatus::Passed);
    const auto counters = [&] {
        std::vector<QString> texts;
        for (const char* name :
             {"TestsCounter", "RunCounter", "FailuresCounter", "ErrorsCounter"}) {
            texts.push_back(window.Counter(name)->text());
        }
        return texts;
    };
    const auto failureList = [&] {
        std::vector<QString> rows;
        const QAbstractItemModel& list = *window.FailureList()->model();
        for (int row = 0; row < list.rowCount(); ++row) {
            rows.push_back(list.index(row, 0).data().toString() + "|" +
                           list.index(row, 2).data().toString());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    ASSERT_EQ(counters(), (std::vector<QString>{"7", "7", "1", "2"}));
    const std::vector<QString> failuresBefore = failureList();
    ASSERT_EQ(failuresBefore.size(), 3u);
    std::vector<std::pair<TTestStatus, double>> others;
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.IsLeaf(node) && node != form) {
            others.emplace_back(model.Status(node), model.DurationMs(node));
        }
    }

    Write("kept.ui", "<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"a\">\n");
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() == 1 && !window.Running(); }, 20000));
    ASSERT_EQ(NodeOf(window, "kept_ui"), form);
    EXPECT_EQ(model.Status(form), TTestStatus::Failed);
    EXPECT_EQ(counters(), (std::vector<QString>{"7", "7", "2", "2"}));
    std::vector<QString> failuresAfter = failureList();
    ASSERT_EQ(failuresAfter.size(), 4u);
    const auto formRow =
        std::find_if(failuresAfter.begin(), failuresAfter.end(),
                     [](const QString& row) { return row.startsWith("kept_ui|"); });
    ASSERT_NE(formRow, failuresAfter.end());
    failuresAfter.erase(formRow);
    EXPECT_EQ(failuresAfter, failuresBefore);
    std::size_t at = 0;
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.IsLeaf(node) && node != form) {
            EXPECT_EQ(std::make_pair(model.Status(node), model.DurationMs(node)), others[at++])
                << model.Test(node).Name();
        }
    }
    EXPECT_EQ(window.Caption().find("all passed"), std::string::npos) << window.Caption();

    // Fixed again: its failure goes, the others' stay.
    Write("kept.ui", Good);
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() == 2 && !window.Running(); }, 20000));
    EXPECT_EQ(model.Status(form), TTestStatus::Passed);
    EXPECT_EQ(counters(), (std::vector<QString>{"7", "7", "1", "2"}));
    EXPECT_EQ(failureList(), failuresBefore);
}

// A form file added builds the tree again, which then shows no run: a save after it keeps
// nothing of the run before, and the counters, the failure list and the title say so alike.
TEST_F(WindowForms, ASaveAfterTheTreeWasBuiltAgainCountsItsOwnTestAlone) {
    const std::string file = Write("first.ui", Good);
    auto& window = NewRunner(); // TFakeTests: one failure, two errors
    auto& forms = Attach(window);
    forms.Open({file});
    window.RunSelected();
    ASSERT_EQ(window.Counter("FailuresCounter")->text(), "1");
    forms.Open({Write("second.ui", Good)});
    ASSERT_EQ(window.Counter("RunCounter")->text(), "0");
    Write("first.ui", "<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"a\">\n");
    ASSERT_TRUE(WaitFor([&] { return forms.ReRuns() == 1 && !window.Running(); }, 20000));
    EXPECT_EQ(window.Model().Status(NodeOf(window, "first_ui")), TTestStatus::Failed);
    EXPECT_EQ(window.Model().Status(NodeOf(window, "TestFail")), TTestStatus::NotRun);
    EXPECT_EQ(window.Counter("RunCounter")->text(), "1");
    EXPECT_EQ(window.Counter("FailuresCounter")->text(), "1");
    EXPECT_EQ(window.Counter("ErrorsCounter")->text(), "0");
    EXPECT_EQ(window.FailureList()->model()->rowCount(), 1);
    EXPECT_NE(window.Caption().find("1 of 8 tests"), std::string::npos) << window.Caption();
}

} // namespace
