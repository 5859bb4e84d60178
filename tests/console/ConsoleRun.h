#pragma once

// Starts TestProgramConsole as CI would and keeps what it printed: the one way the tests of
// the real program start it, so each begins from the same clean environment.
// CONSOLE_PROGRAM is the program's path, defined by the test's target.

#include "../common/TextLines.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

struct TConsoleRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment the program is started with: this test's own, less what ctest or Bazel
// may have set for the test program itself, and with no runtime folder, as in a container or
// a CI job: the program must then say nothing of it.
inline QProcessEnvironment ConsoleEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
          "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE", "TESTBRIDGE_TEST_ONLY"}) {
        environment.remove(name);
    }
    environment.remove("QT_QPA_PLATFORM"); // offscreen must be the program's own default
    // The density is each test's own choice, not this machine's.
    for (const char* name : {"QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"}) {
        environment.remove(name);
    }
    environment.remove("XDG_RUNTIME_DIR");
    return environment;
}

// Any program of ours with the console runner's options (the console program itself, a
// program of odd names, or a tool such as gdb around one), from the same clean environment.
inline TConsoleRun StartProgram(const QString& program, const QStringList& arguments,
                                const std::map<QString, QString>& variables = {}) {
    QProcessEnvironment environment = ConsoleEnvironment();
    for (const auto& [name, value] : variables) {
        environment.insert(name, value);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    TConsoleRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "did not end normally: " << program.toStdString() << ' '
                      << arguments.join(' ').toStdString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

inline TConsoleRun Start(const QStringList& arguments,
                         const std::map<QString, QString>& variables = {}) {
    return StartProgram(CONSOLE_PROGRAM, arguments, variables);
}
