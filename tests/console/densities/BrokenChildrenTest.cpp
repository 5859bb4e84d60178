// What the parent of a run at several densities makes of a child that broke, as a user reads
// it: the real parent (density_parent_probe) with the fake child in place of the console
// program. A child that refuses its command line stands for no tests; a child that crashed
// shows its running test as an error with no time of its own and the tests it never reached
// as not run, skipped in the JUnit report with the cause.

#include "../../common/Files.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace {

struct TParentRun {
    int ExitCode = -1;
    QString Out;
    QString Report; // the --xml report
};

// The parent at 96 and 120 dpi, the fake child behaving as `behaviour` says, with --xml.
TParentRun RunParent(const QString& behaviour, const QStringList& options) {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKE_CHILD", behaviour);
    environment.insert("XDG_RUNTIME_DIR", folder.path());
    QProcess parent;
    parent.setProcessEnvironment(environment);
    const QString xml = folder.filePath("report.xml");
    parent.start(PARENT_PROBE, QStringList{"--densities=96,120", "--xml=" + xml} + options);
    TParentRun run;
    if (!parent.waitForFinished(-1)) {
        ADD_FAILURE() << "the parent did not finish";
        return run;
    }
    run.ExitCode = parent.exitStatus() == QProcess::NormalExit ? parent.exitCode() : -1;
    run.Out = QString::fromUtf8(parent.readAllStandardOutput());
    run.Report = QString::fromStdString(ReadFile(xml.toStdString()));
    return run;
}

// Bad usage is the command line's fault, not its tests': the density says why, counts as one
// error and bad usage, and lists none of the tests it was to run, in the console or the report.
TEST(BrokenChildren, AChildThatRefusesItsCommandLineStandsForNoTests) {
    const TParentRun run = RunParent("120=usage", {"--brief"});
    EXPECT_EQ(run.ExitCode, 2) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("The run at 120 dpi could not start: The fake child cannot "
                                 "start here."))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("120 dpi: FAILED: 0 tests, 0 passed, 0 failures, 1 error"))
        << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains("TFake.TestA at 120 dpi")) << run.Out.toStdString();
    EXPECT_TRUE(run.Report.contains("TestA at 96 dpi")) << run.Report.toStdString();
    EXPECT_FALSE(run.Report.contains("at 120 dpi\" classname=\"TFake\""))
        << run.Report.toStdString();
}

// A crash during TFake.TestB at 96 dpi: in the matrix that test is an error with no time (it
// never ended), the one after it not run; the report skips that one with the cause.
TEST(BrokenChildren, ACrashedRunShowsItsRunningTestUntimedAndTheRestNotRun) {
    const TParentRun run = RunParent("96=crash", {});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
    const QRegularExpression running("^TFake\\.TestB +ERROR +PASS ",
                                     QRegularExpression::MultilineOption);
    const QRegularExpression unreached("^TFake\\.TestC +NOT RUN +PASS ",
                                       QRegularExpression::MultilineOption);
    EXPECT_TRUE(run.Out.contains(running)) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(unreached)) << run.Out.toStdString();
    const QRegularExpression skipped(
        "<testcase name=\"TestC at 96 dpi\" classname=\"TFake\"[^>]*>\\s*<skipped message=\"Not "
        "run: the run at 96 dpi was killed by signal SIGSEGV");
    EXPECT_TRUE(run.Report.contains(skipped)) << run.Report.toStdString();
    const QRegularExpression ranAt120(
        "<testcase name=\"TestC at 120 dpi\" classname=\"TFake\" time=\"[0-9.]+\"/>");
    EXPECT_TRUE(run.Report.contains(ranAt120)) << run.Report.toStdString();
}

} // namespace
