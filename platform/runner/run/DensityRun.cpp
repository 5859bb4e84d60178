#include "platform/runner/run/DensityRun.h"

#include "platform/console/TerminalText.h"
#include "platform/system/ModulePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace GUITestRunner {

namespace {

// The console program gets this long to end its children after Stop before it is killed.
constexpr int StopGraceMs = 5000;
// Enough of the console program's standard error for the sentence that says what is wrong.
constexpr std::size_t MaxErrorBytes = 64 * 1024;

// Variables that would make the console program choose tests or shards of its own, or write
// a report elsewhere: the window's plan is the whole choice.
constexpr const char* ChoosingVariables[] = {"TESTBRIDGE_TEST_ONLY",   "XML_OUTPUT_FILE",
                                             "TEST_TOTAL_SHARDS",      "TEST_SHARD_INDEX",
                                             "GTEST_TOTAL_SHARDS",     "GTEST_SHARD_INDEX",
                                             "TEST_SHARD_STATUS_FILE", "GTEST_SHARD_STATUS_FILE"};

QString FirstLine(const std::string& text) {
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QString& line : all.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            return line.trimmed();
        }
    }
    return {};
}

QString WithCause(const QString& sentence, const std::string& errors) {
    const QString cause = FirstLine(errors);
    return cause.isEmpty() ? sentence + '.' : sentence + ": " + cause;
}

// The names in the run's folder.
constexpr const char* JUnitName = "results.xml";
constexpr const char* HtmlName = "report.html";
constexpr const char* PicturesName = "pictures";

// The whole of a file in the run's own folder; empty when there is none.
std::string ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

struct TDensityRun::TProcess {
    QProcess Process;
    // The reports the console program writes at the end and the pictures its children
    // write as they go: this window's alone, removed once read.
    QTemporaryDir Folder;
    QTimer KillTimer;
};

QString DefaultConsoleProgram() {
    const QString self = QString::fromStdString(sys::ModuleFileName());
    return QFileInfo(self).dir().filePath("TestProgramConsole");
}

QStringList DensityArguments(const TDensityRequest& request, const QString& folder) {
    QStringList densities;
    for (int density : request.Densities) {
        densities << QString::number(density);
    }
    const QDir dir(folder);
    QStringList arguments{
        "--densities=" + densities.join(','), "--events", "--xml=" + dir.filePath(JUnitName),
        "--pictures=" + dir.filePath(PicturesName), "--html=" + dir.filePath(HtmlName)};
    for (const std::string& path : request.Tests) {
        // The console program reads names in its terminal form (control bytes escaped).
        arguments << "--test=" + QString::fromStdString(TextTestRunner::TerminalText(path));
    }
    return arguments;
}

TDensityRun::TDensityRun(IDensityListener& listener, std::function<void()> ended)
    : listener_(listener)
    , ended_(std::move(ended)) {}

TDensityRun::~TDensityRun() {
    if (!process_) {
        return;
    }
    QProcess& process = process_->Process;
    process.disconnect(); // the window is going: no more news to it
    if (process.state() != QProcess::NotRunning) {
        process.terminate(); // the console program ends its children on SIGTERM
        if (!process.waitForFinished(StopGraceMs)) {
            process.kill();
            process.waitForFinished(-1);
        }
    }
}

bool TDensityRun::Running() const {
    return running_;
}

void TDensityRun::Start(const TDensityRequest& request) {
    if (running_) {
        return;
    }
    if (process_) {
        process_->Process.disconnect();
    }
    process_ = std::make_unique<TProcess>();
    stream_ = std::make_unique<TDensityStream>(request.Densities, listener_);
    program_ = request.Program;
    problem_.clear();
    report_.clear();
    html_.clear();
    pictures_ = {};
    errors_.clear();
    stopped_ = false;
    running_ = true;
    clock_.start();

    const QFileInfo file(program_);
    if (!file.exists()) {
        End(QString("The console program %1 was not found; it belongs beside this program.")
                .arg(program_));
        return;
    }
    if (!file.isFile() || !file.isExecutable()) {
        End(QString("The console program %1 is not an executable file.").arg(program_));
        return;
    }
    if (!process_->Folder.isValid() || !QDir(process_->Folder.path()).mkdir(PicturesName)) {
        End("No temporary folder for the run's reports: " + process_->Folder.errorString());
        return;
    }

    QProcess& process = process_->Process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : ChoosingVariables) {
        environment.remove(name);
    }
    // The children run the tests unattended, never on the user's display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setProgram(program_);
    process.setArguments(DensityArguments(request, process_->Folder.path()));
    process.setStandardInputFile(QProcess::nullDevice());

    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
        const QByteArray bytes = process_->Process.readAllStandardOutput();
        stream_->Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (Fed) {
            Fed();
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this] {
        const QByteArray bytes = process_->Process.readAllStandardError();
        errors_.append(bytes.constData(),
                       std::min(static_cast<std::size_t>(bytes.size()),
                                MaxErrorBytes - std::min(MaxErrorBytes, errors_.size())));
    });
    QObject::connect(&process, &QProcess::finished, &process,
                     [this](int exitCode, QProcess::ExitStatus status) {
                         Finished(exitCode, status == QProcess::CrashExit);
                     });
    QObject::connect(&process, &QProcess::errorOccurred, &process,
                     [this](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart && running_) {
                             End(QString("The console program %1 could not be started: %2.")
                                     .arg(program_, process_->Process.errorString()));
                         }
                     });
    process_->KillTimer.setSingleShot(true);
    QObject::connect(&process_->KillTimer, &QTimer::timeout, &process,
                     [this] { process_->Process.kill(); });
    process.start(QIODevice::ReadOnly);
}

void TDensityRun::Stop() {
    if (!running_ || !process_ || process_->Process.state() == QProcess::NotRunning) {
        return;
    }
    stopped_ = true;
    process_->Process.terminate();
    process_->KillTimer.start(StopGraceMs);
}

void TDensityRun::Finished(int exitCode, bool crashed) {
    if (!running_) {
        return;
    }
    process_->KillTimer.stop();
    QProcess& process = process_->Process;
    const QByteArray rest = process.readAllStandardOutput();
    stream_->Feed(std::string_view(rest.constData(), static_cast<std::size_t>(rest.size())));
    const QByteArray errors = process.readAllStandardError();
    errors_.append(errors.constData(),
                   std::min(static_cast<std::size_t>(errors.size()),
                            MaxErrorBytes - std::min(MaxErrorBytes, errors_.size())));
    stream_->Finish();

    // A stopped console program wrote no report; a file there is not one of this run's.
    if (!stopped_) {
        report_ = ReadWhole(process_->Folder.filePath(JUnitName));
        html_ = ReadWhole(process_->Folder.filePath(HtmlName));
    }
    pictures_ = TDensityPictures::Load(stream_->Results(),
                                       process_->Folder.filePath(PicturesName).toStdString());
    process_->Folder.remove(); // everything in it has been read
    if (stopped_) {
        End({}); // what ran stands; the rest was not run
    } else if (crashed) {
        End(WithCause(QString("The console program %1 ended abnormally").arg(program_), errors_));
    } else if (exitCode == 2 && !stream_->Done()) {
        End(WithCause("The console program refused the run", errors_));
    } else if (exitCode != 0 && exitCode != 1 && exitCode != 2) {
        End(WithCause(QString("The console program ended with exit code %1").arg(exitCode),
                      errors_));
    } else if (stream_->Malformed()) {
        End(QString("The console program's report is malformed: %1.")
                .arg(QString::fromStdString(stream_->Problem())));
    } else {
        End({});
    }
}

void TDensityRun::End(const QString& problem) {
    problem_ = problem;
    running_ = false;
    if (ended_) {
        ended_();
    }
}

} // namespace GUITestRunner
