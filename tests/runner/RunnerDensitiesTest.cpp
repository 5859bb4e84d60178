// Run › Run at all densities in the window: the console program started in the background
// (a stand-in written by each test, or the real one from the build tree), the tree's
// column per density, the failure list's densities, the totals, the saved report, Stop,
// every way the console program can go wrong, and the saved list of densities.

#include "ListCells.h"
#include "RunnerFixture.h"
#include "platform/runner/editor/SourceOpener.h"
#include "platform/runner/run/DensityRun.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/widgets/RunProgressBar.h"
#include "platform/runner/window/GUITestRunner.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <utility>

using namespace RunnerTests;
using GUITestRunner::TFailureView;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TTestStatus;
using GUITestRunner::TTestTreeModel;

namespace {

class RunnerDensities : public RunnerFixture {
protected:
    // A stand-in console program: it writes its arguments beside itself, a small report to
    // the --xml path, then `stream` on its output and `errors` on its error output, and
    // exits with `code` (or does what `tail` says, in the shell).
    QString FakeConsole(const std::string& stream, const std::string& tail = "exit 0",
                        const std::string& errors = "") {
        const QString program = Text(Dir("TestProgramConsole"));
        WriteFile(program + ".stream", stream);
        WriteFile(program + ".errors", errors);
        WriteFile(program, "#!/bin/sh\n"
                           "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                           "for a in \"$@\"; do case \"$a\" in --xml=*)\n"
                           "  printf '<testsuites name=\"stand-in\"/>\\n' > \"${a#--xml=}\";;\n"
                           "esac; done\n"
                           "cat \"$0.stream\"; cat \"$0.errors\" >&2\n" +
                               tail + "\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    // A stand-in editor that writes its arguments beside itself.
    QString FakeEditor() {
        const QString editor = Text(Dir("editor"));
        WriteFile(editor,
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return editor;
    }
    static void WriteFile(const QString& path, const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    static QStringList Arguments(const QString& program) {
        QFile file(program + ".args");
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Runs at all densities and waits for the run to end.
    static void RunAndWait(TGUITestRunner& form) {
        form.RunAtAllDensities();
        ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 60000)) << "still running";
    }
};

// The events of one density's child: TFakeTests.TestPass passes; TestFail fails at
// `failing` with a message naming the density, else passes.
std::string Child(int density, bool fails, const char* kind = "failure",
                  const std::string& file = "tests/runner/RunnerFixture.h") {
    const std::string d = "density\t" + std::to_string(density) + '\t';
    std::string text = d + "TestProgramConsole events 1\n" + d + "root\tProg\n" + d +
                       "plan\tTFakeTests\tTestPass\n" + d + "plan\tTFakeTests\tTestFail\n" + d +
                       "start\tTestPass\n" + d + "end\t2000000\n" + d + "start\tTestFail\n";
    if (fails) {
        text +=
            d + kind + "\tETestFailure\t" + file + "\t33\tnot at " + std::to_string(density) + '\n';
    }
    return text + d + "end\t3000000\n" + d + "done\n";
}

} // namespace

// The main path: the ticked tests at two densities, each in its column, the worst and the
// sum in the name and time columns, each failure with its density, the totals, the
// console program's own report saved, and a plain run back to one density.
TEST_F(RunnerDensities, ShowsEachDensityInItsColumnAndEachFailureWithItsDensity) {
    TGUITestRunner& form = NewRunner();
    const int own = form.PixelsPerInch();
    const int other = own == 144 ? 96 : 144;
    ASSERT_TRUE(form.SetDensities(Text(std::to_string(own) + ", " + std::to_string(other))));
    const QString program =
        FakeConsole(StreamHeader + Child(own, true) + Child(other, true, "error") + "done\n");
    form.SetConsoleProgram(program);
    form.Action("DeselectAllAction")->trigger();
    form.Model().Tick(TestPass, true);
    form.Model().Tick(TestFail, true);
    const std::string title = form.Caption();
    RunAndWait(form);

    // Exactly the ticked tests, by the console program's names, no shell between; the
    // reports and the pictures in one private folder.
    const QStringList arguments = Arguments(program);
    ASSERT_EQ(arguments.size(), 8) << arguments.join(' ').toStdString();
    EXPECT_EQ(arguments[0], QString("--densities=%1,%2").arg(own).arg(other));
    EXPECT_EQ(arguments[1], "--events");
    ASSERT_TRUE(arguments[2].startsWith("--xml=/"));
    const QString folder = QFileInfo(arguments[2].mid(6)).path();
    EXPECT_EQ(arguments[3], "--pictures=" + folder + "/pictures");
    EXPECT_EQ(arguments[4], "--html=" + folder + "/report.html");
    EXPECT_FALSE(QFileInfo::exists(folder)) << "removed once read";
    // Each density has a time-out, a minute and ten seconds a test: a hung child is killed.
    EXPECT_EQ(arguments[5], "--timeout=80");
    EXPECT_EQ(arguments.mid(6),
              (QStringList{"--test=TFakeTests.TestPass", "--test=TFakeTests.TestFail"}));

    TTestTreeModel& model = form.Model();
    ASSERT_EQ(model.DensityCount(), 2);
    ASSERT_EQ(model.columnCount(), TTestTreeModel::ColumnCount + 2);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString("%1 ppi •").arg(own));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QString("%1 ppi").arg(other));
    const std::pair<std::pair<int, int>, TTestStatus> statuses[] = {
        {{0, TestPass}, TTestStatus::Passed}, {{0, TestFail}, TTestStatus::Failed},
        {{1, TestFail}, TTestStatus::Error},  {{0, Fake}, TTestStatus::Failed},
        {{1, Fake}, TTestStatus::Error},      {{1, Root}, TTestStatus::Error},
        {{0, Passing}, TTestStatus::NotRun},  {{1, TestOne}, TTestStatus::NotRun}};
    for (const auto& [at, status] : statuses) {
        EXPECT_EQ(model.DensityStatus(at.first, at.second), status)
            << "density " << at.first << ", node " << at.second;
    }
    EXPECT_DOUBLE_EQ(model.DensityDurationMs(1, Fake), 5.0);
    EXPECT_EQ(model.data(model.IndexOf(TestFail, 3)).toString(), "3.00 ms");
    // The name column: the worst at any density; the time column: the sum of them.
    EXPECT_EQ(model.Status(TestFail), TTestStatus::Error);
    EXPECT_DOUBLE_EQ(model.DurationMs(TestFail), 6.0);

    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_FALSE(list->isColumnHidden(TFailureView::DensityColumn));
    QSet<QString> densities;
    for (int row = 0; row < 2; ++row) {
        densities << Cell(list, row, TFailureView::DensityColumn);
        EXPECT_EQ(Cell(list, row, TFailureView::PlaceColumn), "tests/runner/RunnerFixture.h:33");
    }
    EXPECT_EQ(densities, (QSet<QString>{QString("%1 ppi").arg(own), QString("%1 ppi").arg(other)}));
    SelectRow(list, 0);
    const QString pane = form.MessagePane()->toPlainText();
    EXPECT_TRUE(pane.contains("Density: ")) << pane.toStdString();
    EXPECT_TRUE(pane.contains("At: tests/runner/RunnerFixture.h:33")) << pane.toStdString();
    EXPECT_EQ(form.ProgressBar()->Maximum(), 4);
    EXPECT_EQ(form.ProgressBar()->Value(), 4);
    EXPECT_TRUE(form.ProgressBar()->Failed());
    EXPECT_EQ(form.Counter("RunCounter")->text(), "4");
    EXPECT_EQ(form.Counter("FailuresCounter")->text(), "1");
    EXPECT_EQ(form.Counter("ErrorsCounter")->text(), "1");
    const QString where = QString("%1 and %2 ppi").arg(own).arg(other);
    // Two of the tree's six tests ran: the title says so before what they did.
    EXPECT_EQ(Text(form.Caption()),
              Text(title) + " \u2014 2 of 6 tests at " + where + ": 1 failure, 1 error");
    EXPECT_EQ(form.Counter("TestsCounter")->text(), "4") << "the pairs";
    const auto captioned = [&](const char* caption) {
        const QList<QLabel*> labels = form.Window()->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [&](const QLabel* label) { return label->text() == caption; });
    };
    EXPECT_TRUE(captioned("Pairs"));
    EXPECT_FALSE(captioned("Tests"));
    EXPECT_TRUE(form.StatusMessage().startsWith("Finished at " + where +
                                                ": 4 of 4 pairs run, 1 failure, 1 error in "))
        << form.StatusMessage().toStdString();

    // It opens in the editor like a failure of a run at one density.
    const QString editor = FakeEditor();
    form.SetEditorCommand('"' + editor + "\" {file} {line}");
    form.OpenSelectedSource();
    EXPECT_EQ(form.StatusMessage(), "Opened tests/runner/RunnerFixture.h:33");
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(editor + ".args"); }));
    EXPECT_TRUE(Arguments(editor).value(0).endsWith("/tests/runner/RunnerFixture.h"));

    // Save results as: the console program's report, as it wrote it.
    ASSERT_TRUE(form.Action("SaveResultsAction")->isEnabled());
    const QString saved = Text(Dir("all.xml"));
    ASSERT_TRUE(form.SaveResults(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<testsuites name=\"stand-in\"/>\n");

    // A density's column sorts by its times, slowest first at the first click.
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(),
              Qt::DescendingOrder);
    model.sort(3, Qt::DescendingOrder);
    EXPECT_LT(model.IndexOf(TestFail).row(), model.IndexOf(TestPass).row());
    model.sort(3, Qt::AscendingOrder);
    EXPECT_GT(model.IndexOf(TestFail).row(), model.IndexOf(TestPass).row());

    // A plain run: one density again.
    form.RunSelected();
    EXPECT_EQ(model.SortColumn(), TTestTreeModel::SuiteOrder); // its column went
    EXPECT_EQ(model.DensityCount(), 0);
    EXPECT_EQ(model.columnCount(), TTestTreeModel::ColumnCount);
    EXPECT_TRUE(list->isColumnHidden(TFailureView::DensityColumn));
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(Text(form.Caption()), Text(title) + " \u2014 2 of 6 tests run: 1 failure");
    EXPECT_EQ(form.Counter("TestsCounter")->text(), "6") << "the tests again";
    EXPECT_TRUE(captioned("Tests"));
    EXPECT_FALSE(captioned("Pairs"));
}

// However the console program goes wrong, the window says why in one sentence, keeps what
// it read and is ready for the next run.
TEST_F(RunnerDensities, EachFaultOfTheConsoleProgramIsOneSentence) {
    struct Case {
        const char* Name;
        std::string Stream;
        std::string Tail;
        std::string Errors;
        std::string Status; // what the status line starts with
    };
    const std::string half = StreamHeader + "density\t96\tTestProgramConsole events 1\n";
    // A signal is named; its description is the C library's, in the user's language.
    const std::string ended = "The console program " + Dir("TestProgramConsole") + " was ended by ";
    const Case cases[] = {
        {"bad usage", "", "exit 2", "The density 5000 is outside 24 to 2400.\n",
         "The console program refused the run: The density 5000 is outside 24 to 2400."},
        {"not our stream", "Segmentation fault\n", "exit 1", "",
         "The console program's report is malformed: line 1: not the header"},
        {"cut short", half, "exit 1", "",
         "The console program's report is malformed: line 2: it ends before \"done\""},
        {"killed", half, "kill -KILL $$", "", ended + "SIGKILL ("},
        {"crashed", half, "ulimit -c 0; kill -SEGV $$", "", ended + "SIGSEGV ("},
        {"odd exit code", half, "exit 3", "it broke\n",
         "The console program ended with exit code 3: it broke"},
    };
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    for (const Case& c : cases) {
        form.SetConsoleProgram(FakeConsole(c.Stream, c.Tail, c.Errors));
        RunAndWait(form);
        EXPECT_TRUE(form.StatusMessage().startsWith(Text(c.Status)))
            << c.Name << ": " << form.StatusMessage().toStdString();
        EXPECT_TRUE(form.Action("RunAllDensitiesAction")->isEnabled()) << c.Name;
        EXPECT_TRUE(form.Caption().ends_with("(incomplete)")) << c.Name << ": " << form.Caption();
        // Every test ticked: each named all the same (the console program's suite may differ).
        EXPECT_EQ(Arguments(Text(Dir("TestProgramConsole"))).size(), 6 + 6) << c.Name;
    }

    // No program there, or one that cannot be run.
    const QString missing = Text(Dir("no such program"));
    form.SetConsoleProgram(missing);
    RunAndWait(form);
    EXPECT_EQ(form.StatusMessage(),
              "The console program " + missing + " was not found; it belongs beside this program.");
    EXPECT_TRUE(form.Caption().ends_with(" \u2014 nothing run at 96 ppi (incomplete)"))
        << form.Caption();
    const QString plain = Text(Dir("plain file"));
    WriteFile(plain, "#!/bin/sh\n");
    form.SetConsoleProgram(plain);
    RunAndWait(form);
    EXPECT_EQ(form.StatusMessage(), "The console program " + plain + " is not an executable file.");
    EXPECT_EQ(form.Model().DensityCount(), 1);
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());
}

// A console program that is not the window's, or has gone wrong, is one sentence however
// it misbehaves: a density planning more than was asked breaks, and a stream gone wrong
// stops the program rather than leaving the window running until it ends by itself.
TEST_F(RunnerDensities, AHostileConsoleProgramIsOneSentenceAndTheWindowGoesOn) {
    const std::string d = "density\t96\t";
    std::string longPlan = StreamHeader + d + "TestProgramConsole events 1\n" + d + "root\tProg\n";
    for (int i = 0; i < 100000; ++i) {
        longPlan += d + "plan\tTFakeTests\tTest" + std::to_string(i) + '\n';
    }
    longPlan += "done\n";
    // Long past the wait below: only the window can end it in time.
    const std::string stays = "exec sleep 600";
    struct Case {
        const char* Name;
        std::string Stream;
        std::string Tail;
        const char* Status; // what the status line ends with
    };
    const Case cases[] = {
        {"a plan past the tests asked for", longPlan, "exit 1",
         ". The run at 96 ppi planned more than the 6 tests asked for."},
        {"a line with no end", StreamHeader + std::string(2 << 20, 'x'), stays,
         "The console program's report is malformed: line 2: a line longer than 1048640 "
         "bytes."},
        {"a density not asked for", StreamHeader + "density\t97\tx\n", stays,
         "The console program's report is malformed: line 2: \"97\" is not one of the "
         "densities asked for."},
    };
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    for (const Case& c : cases) {
        form.SetConsoleProgram(FakeConsole(c.Stream, c.Tail));
        RunAndWait(form);
        EXPECT_TRUE(form.StatusMessage().endsWith(c.Status))
            << c.Name << ": " << form.StatusMessage().toStdString();
        EXPECT_LE(form.Counter("RunCounter")->text().toInt(), 6) << c.Name;
        EXPECT_LE(form.ProgressBar()->Value(), form.ProgressBar()->Maximum()) << c.Name;
        EXPECT_TRUE(form.Action("RunAllDensitiesAction")->isEnabled()) << c.Name;
        EXPECT_TRUE(form.Action("RunAction")->isEnabled()) << c.Name;
    }
}

// After Stop the stream is still read to its end, and what is wrong with it is said.
TEST_F(RunnerDensities, AStreamThatGoesWrongAfterStopIsStillSaid) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    const QString program =
        FakeConsole(StreamHeader + "density\t96\tTestProgramConsole events 1\n",
                    "trap 'kill $!; printf \"density\\t97\\tx\\n\"; exit 0' TERM\n"
                    "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"\nsleep 600 & wait $!");
    form.SetConsoleProgram(program);
    form.RunAtAllDensities();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(program + ".pid"); }, 60000));
    form.Action("StopAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 60000));
    EXPECT_EQ(form.StatusMessage(), "The console program's report is malformed: line 3: \"97\" is "
                                    "not one of the densities asked for.");
    EXPECT_TRUE(form.Caption().ends_with("(stopped)")) << form.Caption();
    EXPECT_TRUE(form.Action("RunAllDensitiesAction")->isEnabled());
}

// The window's own deadline: a console program that has not ended by then is stopped.
TEST_F(RunnerDensities, AConsoleProgramPastItsDeadlineIsStoppedWithASentence) {
    class TDeaf : public GUITestRunner::IDensityListener {
        void TestStarted(int, std::size_t, const TestFramework::TOutcomeRecord&) override {}
        void TestEnded(int, std::size_t, const TestFramework::TOutcomeRecord&) override {}
        void DensityBroke(int, const TestFramework::TRunRecord&) override {}
    } deaf;
    int ended = 0;
    GUITestRunner::TConsoleDensitiesRun run(deaf, [&] { ++ended; });
    GUITestRunner::TDensityRequest request;
    request.Program = FakeConsole(StreamHeader, "exec sleep 600");
    request.Densities = {96};
    request.Deadline = std::chrono::milliseconds(100);
    run.Start(request);
    ASSERT_TRUE(WaitFor([&] { return ended > 0; }, 60000));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.Problem().startsWith("The console program did not end within "))
        << run.Problem().toStdString();
    EXPECT_TRUE(run.Problem().endsWith("; it was stopped.")) << run.Problem().toStdString();
}

// Reports the console program left that are not plain files of the run's folder (a link
// to another file, a link to a device, a FIFO) are not read, and one sentence says so; the
// results saved are those the window read, not the file.
TEST_F(RunnerDensities, ReportsThatAreNotPlainFilesOfTheRunAreNotRead) {
    const QString secret = Text(Dir("secret"));
    WriteFile(secret, "SECRET\n");
    struct Case {
        const char* Name;
        std::string Make; // in the shell; $x is the JUnit report, $h the HTML report
        const char* Status;
    };
    const Case cases[] = {
        {"a link to a file outside", "ln -s '" + secret.toStdString() + "' \"$x\"",
         ". The console program's report results.xml is a symbolic link: it was not read."},
        {"a link to /dev/zero", "ln -s /dev/zero \"$x\"",
         ". The console program's report results.xml is a symbolic link: it was not read."},
        {"a FIFO", "mkfifo \"$x\"",
         ". The console program's report results.xml is not a regular file: it was not read."},
        {"an HTML report that is a FIFO", "mkfifo \"$h\"",
         ". The console program's report report.html is not a regular file: it was not read."},
    };
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    for (const Case& c : cases) {
        form.SetConsoleProgram(
            FakeConsole(StreamHeader + Child(96, false) + "done\n",
                        "for a in \"$@\"; do case \"$a\" in --xml=*) x=\"${a#--xml=}\";; "
                        "--html=*) h=\"${a#--html=}\";; esac; done\nrm -f \"$x\"\n" +
                            c.Make + "\nexit 0"));
        RunAndWait(form);
        EXPECT_TRUE(form.StatusMessage().startsWith("Finished at 96 ppi: 2 of 6 pairs run"))
            << c.Name << ": " << form.StatusMessage().toStdString();
        EXPECT_TRUE(form.StatusMessage().endsWith(c.Status))
            << c.Name << ": " << form.StatusMessage().toStdString();
        // Both made from the stream: the run's name and its tests, nothing of the file.
        const std::pair<const char*, const char*> reports[] = {
            {"saved.xml", "<testsuite name=\"Prog at 96 dpi\""}, {"saved.html", "TestPass"}};
        for (const auto& [name, made] : reports) {
            const QString saved = Text(Dir(name));
            ASSERT_TRUE(QString(name).endsWith(".xml") ? form.SaveResults(saved)
                                                       : form.SaveReport(saved))
                << c.Name << ": " << form.StatusMessage().toStdString();
            QFile file(saved);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.read(1 << 20);
            EXPECT_TRUE(text.contains(made)) << c.Name << ' ' << name;
            EXPECT_FALSE(text.contains("SECRET")) << c.Name << ' ' << name;
        }
        EXPECT_TRUE(form.Action("RunAllDensitiesAction")->isEnabled()) << c.Name;
    }
}

// A failure's place from the stream opens only inside the source folder the program was
// built from: an absolute path elsewhere, or one that climbs out of it, is refused.
TEST_F(RunnerDensities, APlaceFromTheStreamOutsideTheSourceFolderIsNotOpened) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    const QString editor = FakeEditor();
    form.SetEditorCommand('"' + editor + "\" {file} {line}");
    for (const char* place : {"/etc/passwd", "../../../../../../../../../../etc/passwd",
                              "tests/../../../../../../../../../../etc/passwd"}) {
        form.SetConsoleProgram(
            FakeConsole(StreamHeader + Child(96, true, "failure", place) + "done\n", "exit 1"));
        RunAndWait(form);
        ASSERT_EQ(form.FailureList()->model()->rowCount(), 1) << place;
        SelectRow(form.FailureList(), 0);
        form.OpenSelectedSource();
        EXPECT_EQ(form.StatusMessage(), QString("The place %1 lies outside the source folder %2: "
                                                "it was not opened.")
                                            .arg(place, GUITestRunner::SourceRoot()));
        EXPECT_FALSE(QFile::exists(editor + ".args")) << place;
    }
}

// A density whose child broke, as the console program shows it: the test that was running is
// an error naming the death, in the console's words, and the one never reached is not run;
// the other density's results stand.
TEST_F(RunnerDensities, ADensityThatBrokeBlamesTheRunningTestAndLeavesTheRestNotRun) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96,144"));
    form.Action("DeselectAllAction")->trigger();
    form.Model().Tick(TestPass, true);
    form.Model().Tick(TestFail, true);
    const std::string d = "density\t144\t";
    form.SetConsoleProgram(FakeConsole(
        StreamHeader + Child(96, false) + d + "TestProgramConsole events 1\n" + d + "root\tProg\n" +
            d + "plan\tTFakeTests\tTestPass\n" + d + "plan\tTFakeTests\tTestFail\n" + d +
            "start\tTestPass\n" +
            "problem\t144\tThe run at 144 dpi was killed by signal SIGKILL (Killed).\ndone\n",
        "exit 1"));
    RunAndWait(form);
    TTestTreeModel& model = form.Model();
    EXPECT_EQ(model.DensityStatus(0, TestFail), TTestStatus::Passed);
    EXPECT_EQ(model.DensityStatus(1, TestPass), TTestStatus::Error);
    EXPECT_EQ(model.DensityStatus(1, TestFail), TTestStatus::NotRun);
    EXPECT_EQ(model.DensityStatus(1, Fake), TTestStatus::Error);
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, TFailureView::MessageColumn),
              "This test was running when the run at 144 dpi was killed by signal SIGKILL "
              "(Killed).");
    EXPECT_EQ(Cell(list, 0, TFailureView::DensityColumn), "144 ppi");
    EXPECT_EQ(form.ProgressBar()->Value(), 3) << "the one never reached did not end";
    EXPECT_TRUE(form.StatusMessage().endsWith(". The run at 144 dpi was killed by signal SIGKILL "
                                              "(Killed)."))
        << form.StatusMessage().toStdString();
}

// Stop ends the console program at once (SIGTERM), and the window is ready again; what ran
// stands.
TEST_F(RunnerDensities, StopEndsTheConsoleProgram) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    const std::string d = "density\t96\t";
    const QString program =
        FakeConsole(StreamHeader + d + "TestProgramConsole events 1\n" + d + "root\tProg\n" + d +
                        "plan\tTFakeTests\tTestPass\n" + d + "start\tTestPass\n",
                    "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"; exec sleep 60");
    form.SetConsoleProgram(program);
    form.RunAtAllDensities();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(program + ".pid"); }));
    EXPECT_TRUE(form.Running());
    EXPECT_FALSE(form.Action("RunAction")->isEnabled());
    EXPECT_TRUE(form.Action("StopAction")->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        return form.Model().DensityStatus(0, TestPass) == TTestStatus::Running;
    })); // the window follows the stream while the program runs
    QFile pidFile(program + ".pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);

    form.Action("StopAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 4000)); // well before the kill
    EXPECT_NE(::kill(pid, 0), 0);                                // gone, and reaped
    EXPECT_TRUE(form.StatusMessage().startsWith("Stopped at 96 ppi: 0 of 6 pairs run"))
        << form.StatusMessage().toStdString();
    EXPECT_TRUE(form.Caption().ends_with(" \u2014 nothing run at 96 ppi (stopped)"))
        << form.Caption();
    EXPECT_EQ(form.Model().DensityStatus(0, TestPass), TTestStatus::NotRun);
    EXPECT_TRUE(form.Action("RunAction")->isEnabled());

    // A stopped console program writes no report: the one saved is made from what was read,
    // in the same form (the stand-in's own, written as it started, is not taken).
    const QString saved = Text(Dir("stopped.xml"));
    ASSERT_TRUE(form.SaveResults(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(xml.contains("<testsuite name=\"Prog at 96 dpi\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<property name=\"density\" value=\"96\"/>")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("stand-in"));
}

// The list of densities: what the console program accepts (spaces allowed), saved and read
// back; anything else refused in a sentence in the field's own words (no command-line
// option), the list unchanged, and any list it advises accepted.
TEST_F(RunnerDensities, TheDensitiesAreASavedSettingCheckedAsTheConsoleChecksThem) {
    TGUITestRunner& form = NewRunner();
    EXPECT_EQ(form.Densities(), (std::vector<int>{96, 120, 144, 192}));
    const QString advice = ", such as 96,120,144,192.";
    const std::vector<std::pair<const char*, QString>> refused = {
        {"", "the list is empty; give a comma-separated list of densities" + advice},
        {"96,,120",
         "\"96,,120\" is not a list of whole numbers separated by single commas" + advice},
        {"96;120", "\"96;120\" is not a list of whole numbers separated by single commas" + advice},
        {"abc", "\"abc\" is not a list of whole numbers separated by single commas" + advice},
        {"10", "10 is outside 24 to 2400 pixels per inch."},
        {"96, 5000", "5000 is outside 24 to 2400 pixels per inch."},
        {"2401", "2401 is outside 24 to 2400 pixels per inch."},
        {"96,96", "the list names 96 twice; give each density once."},
    };
    for (const auto& [bad, why] : refused) {
        EXPECT_FALSE(form.SetDensities(bad)) << bad;
        EXPECT_EQ(form.StatusMessage(), "The densities were not changed: " + why) << bad;
        EXPECT_EQ(form.Densities(), (std::vector<int>{96, 120, 144, 192})) << bad;
    }
    // What the sentence advises, typed into the field, is taken.
    ASSERT_TRUE(form.SetDensities("72,96"));
    ASSERT_FALSE(form.SetDensities(""));
    const QString said = form.StatusMessage();
    const qsizetype from = said.indexOf("such as ") + QString("such as ").size();
    ASSERT_TRUE(form.SetDensities(said.mid(from).chopped(1))) << form.StatusMessage().toStdString();
    EXPECT_EQ(form.Densities(), (std::vector<int>{96, 120, 144, 192}));
    ASSERT_TRUE(form.SetDensities(" 72, 240 "));
    EXPECT_EQ(form.StatusMessage(), "Run at all densities runs at 72 and 240 ppi");
    ASSERT_TRUE(form.SaveConfiguration());
    FreeRunner(form);
    TGUITestRunner& again = NewRunner();
    EXPECT_EQ(again.Densities(), (std::vector<int>{72, 240}));
    FreeRunner(again);

    // A hand-edited list the console program would refuse: the default.
    GUITestRunner::TRunnerSettings settings = GUITestRunner::LoadSettings(SettingsPath).Settings;
    QFile file(Text(SettingsPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace("Densities=72,240", "Densities=72,72");
    WriteFile(Text(SettingsPath), text.toStdString());
    EXPECT_EQ(NewRunner().Densities(), (std::vector<int>{96, 120, 144, 192}));
}

#ifdef CONSOLE_PROGRAM
namespace {

// The (density, test) pairs of the JUnit report Save results as writes to `path`.
std::multiset<std::pair<QString, QString>> SavedPairs(TGUITestRunner& form,
                                                      const std::string& path) {
    std::multiset<std::pair<QString, QString>> pairs;
    const QString saved = Text(path);
    EXPECT_TRUE(form.SaveResults(saved)) << form.StatusMessage().toStdString();
    QFile file(saved);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString density;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"testsuite") {
            density.clear(); // each testsuite must say its own
        } else if (xml.name() == u"property" && xml.attributes().value("name") == u"density") {
            density = xml.attributes().value("value").toString();
        } else if (xml.name() == u"testcase") {
            pairs.emplace(density, xml.attributes().value("name").toString());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pairs;
}

} // namespace

// The real console program from the build tree, on a tree named as its suite is: every
// (density, test) pair once, in the tree and in the saved report.
TEST_F(RunnerDensities, TheRealConsoleProgramRunsEveryPairOnce) {
    TGUITestRunner& form = NewRunner(ProgramSuiteMirror({"TestScaleValue", "TestDsgnVsRtmPPI"}));
    ASSERT_TRUE(form.SetDensities("96,120"));
    form.SetConsoleProgram(CONSOLE_PROGRAM);
    RunAndWait(form);
    ASSERT_EQ(form.StatusMessage().left(9), "Finished ") << form.StatusMessage().toStdString();
    // Nodes: 0 root, 1 suite, 2 TestScaleValue, 3 TestDsgnVsRtmPPI. The design density is
    // 120: the density check fails everywhere else.
    TTestTreeModel& model = form.Model();
    EXPECT_EQ(model.DensityStatus(0, 2), TTestStatus::Passed);
    EXPECT_EQ(model.DensityStatus(1, 2), TTestStatus::Passed);
    EXPECT_EQ(model.DensityStatus(0, 3), TTestStatus::Failed);
    EXPECT_EQ(model.DensityStatus(1, 3), TTestStatus::Passed);
    ASSERT_EQ(form.FailureList()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(form.FailureList(), 0, TFailureView::DensityColumn), "96 ppi");

    const auto pairs = SavedPairs(form, Dir("all.xml"));
    EXPECT_EQ(pairs,
              (std::multiset<std::pair<QString, QString>>{{"96", "TestScaleValue at 96 dpi"},
                                                          {"96", "TestDsgnVsRtmPPI at 96 dpi"},
                                                          {"120", "TestScaleValue at 120 dpi"},
                                                          {"120", "TestDsgnVsRtmPPI at 120 dpi"}}));

    // The report is the window's: named after its run, not after the console program.
    const QString report = Text(Dir("all.html"));
    ASSERT_TRUE(form.SaveReport(report));
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains("<title>Test report: Root</title>")) << page.left(400).toStdString();
    EXPECT_TRUE(page.contains("<h1>Test report: Root</h1>"));
    EXPECT_TRUE(page.contains("data-test=\"TTestUnitAppl.TestDsgnVsRtmPPI\" data-density=\"120\""));
}

// Run failed after a run at all densities runs the failed tests again at every density, as
// a run of their own: the tree, the counters, the title and the saved report all speak of
// that run, and the test that passed shows not run everywhere.
TEST_F(RunnerDensities, RunFailedAfterARunAtAllDensitiesRerunsTheFailedTestsAtEach) {
    TGUITestRunner& form = NewRunner(ProgramSuiteMirror({"TestScaleValue", "TestDsgnVsRtmPPI"}));
    ASSERT_TRUE(form.SetDensities("96,120"));
    form.SetConsoleProgram(CONSOLE_PROGRAM);
    const std::string title = form.Caption();
    RunAndWait(form);
    ASSERT_TRUE(form.Action("RunFailedAction")->isEnabled());
    form.Action("RunFailedAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 60000)) << "still running";
    ASSERT_EQ(form.StatusMessage().left(9), "Finished ") << form.StatusMessage().toStdString();

    // Nodes: 0 root, 1 suite, 2 TestScaleValue, 3 TestDsgnVsRtmPPI (fails at 96).
    TTestTreeModel& model = form.Model();
    ASSERT_EQ(model.DensityCount(), 2);
    EXPECT_EQ(model.DensityStatus(0, 3), TTestStatus::Failed);
    EXPECT_EQ(model.DensityStatus(1, 3), TTestStatus::Passed);
    EXPECT_EQ(model.Status(3), TTestStatus::Failed);
    for (int density = 0; density < 2; ++density) {
        EXPECT_EQ(model.DensityStatus(density, 2), TTestStatus::NotRun) << density;
    }
    EXPECT_EQ(model.Status(2), TTestStatus::NotRun);
    EXPECT_DOUBLE_EQ(model.DurationMs(2), 0.0);
    EXPECT_EQ(form.Counter("TestsCounter")->text(), "2");
    EXPECT_EQ(form.Counter("RunCounter")->text(), "2");
    EXPECT_EQ(form.Counter("FailuresCounter")->text(), "1");
    EXPECT_EQ(form.FailureList()->model()->rowCount(), 1);
    EXPECT_EQ(Text(form.Caption()),
              Text(title) + " \u2014 1 of 2 tests at 96 and 120 ppi: 1 failure");
    EXPECT_EQ(SavedPairs(form, Dir("again.xml")),
              (std::multiset<std::pair<QString, QString>>{{"96", "TestDsgnVsRtmPPI at 96 dpi"},
                                                          {"120", "TestDsgnVsRtmPPI at 120 dpi"}}));
}
#endif

// A stopped run at all densities: a test that did not end at a density is not run there,
// and its Test column says not run too, not the pass of another density; its suite claims
// nothing either.
TEST_F(RunnerDensities, AStoppedRunShowsTheTestsItDidNotRunAsNotRun) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96,192"));
    const std::string d = "density\t192\t";
    const QString program = FakeConsole(
        StreamHeader + Child(96, false) + d + "TestProgramConsole events 1\n" + d + "root\tProg\n" +
            d + "plan\tTFakeTests\tTestPass\n" + d + "plan\tTFakeTests\tTestFail\n" + d +
            "start\tTestPass\n" + d + "end\t2000000\n" + d + "start\tTestFail\n",
        "exec sleep 60");
    form.SetConsoleProgram(program);
    form.Action("DeselectAllAction")->trigger();
    form.Model().Tick(TestPass, true);
    form.Model().Tick(TestFail, true);
    form.RunAtAllDensities();
    TTestTreeModel& model = form.Model();
    ASSERT_TRUE(WaitFor([&] { return model.DensityStatus(1, TestFail) == TTestStatus::Running; }));
    form.Action("StopAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 10000));

    EXPECT_EQ(model.DensityStatus(0, TestFail), TTestStatus::Passed);
    EXPECT_EQ(model.DensityStatus(1, TestFail), TTestStatus::NotRun);
    EXPECT_EQ(model.Status(TestFail), TTestStatus::NotRun);
    EXPECT_EQ(model.Status(TestPass), TTestStatus::Passed);
    EXPECT_EQ(model.DensityStatus(0, Fake), TTestStatus::NotRun)
        << "two of its tests were not asked for";
    EXPECT_EQ(model.DensityStatus(1, Fake), TTestStatus::NotRun);
    EXPECT_EQ(model.Status(Fake), TTestStatus::NotRun);
    EXPECT_EQ(form.Counter("RunCounter")->text(), "3");
    EXPECT_TRUE(form.Caption().ends_with(
        " \u2014 2 of 6 tests at 96 and 192 ppi: 3 of 4 pairs passed (stopped)"))
        << form.Caption();
}

// The failure list is in density order, then run order, whichever density's child ended
// first: two runs whose children end in opposite orders list alike.
TEST_F(RunnerDensities, TheFailureListIsInDensityThenRunOrderWhateverOrderTheChildrenEnd) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96,144"));
    const std::string streams[] = {
        StreamHeader + Child(96, true) + Child(144, true, "error") + "done\n",
        StreamHeader + Child(144, true, "error") + Child(96, true) + "done\n"};
    for (const std::string& stream : streams) {
        form.SetConsoleProgram(FakeConsole(stream, "exit 1"));
        RunAndWait(form);
        QTreeView* list = form.FailureList();
        ASSERT_EQ(list->model()->rowCount(), 2);
        EXPECT_EQ(Cell(list, 0, TFailureView::DensityColumn), "96 ppi");
        EXPECT_EQ(Cell(list, 0, TFailureView::MessageColumn), "not at 96");
        EXPECT_EQ(Cell(list, 1, TFailureView::DensityColumn), "144 ppi");
        EXPECT_EQ(Cell(list, 1, TFailureView::MessageColumn), "not at 144");
        // The pane shows the row's own record, not the one first in the stream.
        SelectRow(list, 1);
        EXPECT_TRUE(form.MessagePane()->toPlainText().contains("not at 144"));
    }
}

// Closing the window during the run stops the console program first; the window closes
// once the run has ended, and no child is left behind.
TEST_F(RunnerDensities, ClosingTheWindowStopsTheRunThenCloses) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    const QString program = FakeConsole(
        StreamHeader, "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"; exec sleep 60");
    form.SetConsoleProgram(program);
    form.Show();
    ASSERT_TRUE(form.Visible());
    form.RunAtAllDensities();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(program + ".pid"); }));
    form.Close();
    EXPECT_TRUE(form.Visible()); // not while the console program runs
    ASSERT_TRUE(WaitFor([&] { return !form.Running(); }, 4000));
    EXPECT_FALSE(form.Visible());
    QFile pidFile(program + ".pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    EXPECT_NE(::kill(static_cast<pid_t>(pidFile.readAll().trimmed().toInt()), 0), 0);
}

// The console program's plan differs from the window's (another order, a test the tree does
// not have): each test still lands on its own node, and a failure of one the tree lacks is
// listed all the same.
TEST_F(RunnerDensities, TestsAreFoundByNameWhenThePlansDiffer) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SetDensities("96"));
    const std::string d = "density\t96\t";
    form.SetConsoleProgram(FakeConsole(
        StreamHeader + d + "TestProgramConsole events 1\n" + d + "root\tProg\n" + d +
            "plan\tTPassingTests\tTestTwo\n" + d + "plan\tTGone\tTestGone\n" + d +
            "start\tTestTwo\n" + d + "end\t4000000\n" + d + "start\tTestGone\n" + d +
            "error\tstd::runtime_error\t\t0\tgone\n" + d + "end\t1000000\n" + d + "done\ndone\n",
        "exit 1"));
    RunAndWait(form);
    TTestTreeModel& model = form.Model();
    EXPECT_EQ(model.DensityStatus(0, TestTwo), TTestStatus::Passed);
    EXPECT_DOUBLE_EQ(model.DensityDurationMs(0, TestTwo), 4.0);
    EXPECT_EQ(model.DensityStatus(0, TestPass), TTestStatus::NotRun);
    QTreeView* list = form.FailureList();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, TFailureView::TestColumn), "TestGone");
    EXPECT_EQ(Cell(list, 0, TFailureView::MessageColumn), "gone");
    EXPECT_EQ(form.Counter("ErrorsCounter")->text(), "1");
    // Only the window's own pairs count as run, so the count never passes those planned.
    EXPECT_EQ(form.Counter("RunCounter")->text(), "1");
    SelectRow(list, 0);
    EXPECT_TRUE(form.MessagePane()->toPlainText().startsWith("TestGone\n"));
}
