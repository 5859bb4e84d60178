#include "platform/runner/run/DensityRun.h"

#include "platform/console/TerminalText.h"
#include "platform/system/ModulePath.h"
#include "platform/system/SmallFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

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

// The caps on the reports the window reads back: far past what a real run writes, so that
// only a file that is not a report of this run meets them. A passing JUnit test case takes
// some 100 bytes with names of usual length, a failing one some 500 with its message;
// 512 bytes for each of 4,000,000 test cases (a run of 1,000,000 tests at four densities)
// is 2 GiB. The HTML report holds a row a test case, larger than its JUnit element, and the
// pictures: twice that.
constexpr std::size_t MaxJUnitSize = std::size_t(2) << 30;
constexpr std::size_t MaxHtmlSize = std::size_t(4) << 30;

// A report the console program left in the run's own folder: a regular file read whole,
// never a link, a FIFO or a device, never past `cap`. Empty when there is none or it was
// refused; then `problem` (the first one) says why.
std::string ReadReport(const QString& folder, const char* name, std::size_t cap, QString& problem) {
    const std::string path = QDir(folder).filePath(name).toStdString();
    sys::TSmallFile file = sys::ReadSmallFile(path, cap, sys::TLinks::None);
    if (file.State == sys::TSmallFile::TState::Refused && problem.isEmpty()) {
        problem = QString("The console program's report %1 %2: it was not read.")
                      .arg(name, QString::fromStdString(file.Reason));
    }
    return file.State == sys::TSmallFile::TState::Read ? std::move(file.Bytes) : std::string();
}

// "SIGSEGV (Segmentation fault)"
QString SignalText(int signal) {
    const char* name = ::sigabbrev_np(signal);
    const char* description = ::strsignal(signal);
    QString text = name ? QString("SIG") + name : QString("signal %1").arg(signal);
    if (description) {
        text += QString(" (%1)").arg(QString::fromLocal8Bit(description));
    }
    return text;
}

// "200 ms", "90 s", "15 min", "3 h"
QString SpanText(std::chrono::milliseconds time) {
    const long long ms = time.count();
    if (ms < 1000) {
        return QString("%1 ms").arg(ms);
    }
    const long long seconds = (ms + 500) / 1000;
    if (seconds < 120) {
        return QString("%1 s").arg(seconds);
    }
    const long long minutes = (seconds + 30) / 60;
    return minutes < 120 ? QString("%1 min").arg(minutes)
                         : QString("%1 h").arg((minutes + 30) / 60);
}

// A QTimer counts in int milliseconds (24 days); a longer deadline is checked at least
// this often.
constexpr std::chrono::milliseconds MaxTimerStep = std::chrono::hours(24);

} // namespace

struct TConsoleDensitiesRun::TProcess {
    QProcess Process;
    // The reports the console program writes at the end and the pictures its children
    // write as they go: this window's alone, removed once read.
    QTemporaryDir Folder;
    QTimer KillTimer;
    QTimer DeadlineTimer;
    QDeadlineTimer Deadline;
};

// A density of a real run takes its children's start, a few seconds, and its tests, each
// rarely more than a second or two even when it shows forms at a high density on a slow
// machine; a minute, and ten seconds a test, leave a hung child killed long before a user
// gives up, and no sound run near it. The console program takes a week at most.
std::chrono::milliseconds DensityTimeout(std::size_t tests) {
    constexpr auto week = std::chrono::milliseconds(std::chrono::hours(24 * 7));
    constexpr std::size_t perTest = 10'000;
    const std::size_t limit = static_cast<std::size_t>(week.count()) / perTest;
    return std::min(week, std::chrono::minutes(1) +
                              std::chrono::milliseconds(std::min(tests, limit) * perTest));
}

// The console program kills a density's child at its time-out and runs at most --jobs
// children at once, so even one at a time its densities are over within the sum of their
// time-outs; a minute more is for its own start and its reports. A console program that
// runs past that is not keeping to its time-outs: it is hung, or not ours.
std::chrono::milliseconds RunDeadline(std::chrono::milliseconds densityTimeout,
                                      std::size_t densities) {
    return densityTimeout * static_cast<long long>(densities) + std::chrono::minutes(1);
}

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
    if (request.DensityTimeout.count() > 0) {
        const long long ms = request.DensityTimeout.count();
        arguments << "--timeout=" + (ms % 1000 == 0 ? QString::number(ms / 1000)
                                                    : QString::number(ms / 1000.0, 'f', 3));
    }
    for (const std::string& file : request.Forms) {
        arguments << "--forms=" + QString::fromStdString(file);
    }
    for (const std::string& path : request.Tests) {
        // The console program reads names in its terminal form (control bytes escaped).
        arguments << "--test=" + QString::fromStdString(TextTestRunner::TerminalText(path));
    }
    return arguments;
}

TConsoleDensitiesRun::TConsoleDensitiesRun(IDensityListener& listener, std::function<void()> ended)
    : listener_(listener)
    , ended_(std::move(ended)) {}

TConsoleDensitiesRun::~TConsoleDensitiesRun() {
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

bool TConsoleDensitiesRun::Running() const {
    return running_;
}

void TConsoleDensitiesRun::Reset(const TDensityRequest& request) {
    if (process_) {
        process_->Process.disconnect();
    }
    process_ = std::make_unique<TProcess>();
    stream_ = std::make_unique<TDensityStream>(
        request.Densities, listener_,
        request.Asked > 0 ? request.Asked : std::numeric_limits<std::size_t>::max());
    program_ = request.Program;
    problem_.clear();
    aborted_.clear();
    reportProblem_.clear();
    report_.clear();
    html_.clear();
    pictures_ = {};
    errors_.clear();
    stopped_ = false;
    running_ = true;
    clock_.start();
}

bool TConsoleDensitiesRun::CanStart() {
    const QFileInfo file(program_);
    if (!file.exists()) {
        End(QString("The console program %1 was not found; it belongs beside this program.")
                .arg(program_));
        return false;
    }
    if (!file.isFile() || !file.isExecutable()) {
        End(QString("The console program %1 is not an executable file.").arg(program_));
        return false;
    }
    if (!process_->Folder.isValid() || !QDir(process_->Folder.path()).mkdir(PicturesName)) {
        End("No temporary folder for the run's reports: " + process_->Folder.errorString());
        return false;
    }
    return true;
}

void TConsoleDensitiesRun::Connect() {
    QProcess& process = process_->Process;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [this] { Read(process_->Process.readAllStandardOutput()); });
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
}

void TConsoleDensitiesRun::Start(const TDensityRequest& request) {
    if (running_) {
        return;
    }
    Reset(request);
    if (!CanStart()) {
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
    Connect();
    if (request.Deadline.count() > 0) {
        process_->Deadline.setRemainingTime(request.Deadline);
        process_->DeadlineTimer.setSingleShot(true);
        QObject::connect(&process_->DeadlineTimer, &QTimer::timeout, &process,
                         [this] { CheckDeadline(); });
        process_->DeadlineTimer.start(std::min(request.Deadline, MaxTimerStep));
    }
    process.start(QIODevice::ReadOnly);
}

void TConsoleDensitiesRun::Read(const QByteArray& bytes) {
    if (!stream_->Feed(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        // Nothing more of it is read: waiting for the console program to end by itself
        // would leave the run going for as long as it likes (a line with no end, say).
        Abort(QString("The console program's report is malformed: %1.")
                  .arg(QString::fromStdString(stream_->Problem())));
    }
    if (Fed) {
        Fed();
    }
}

void TConsoleDensitiesRun::CheckDeadline() {
    if (!running_) {
        return;
    }
    const auto left = process_->Deadline.remainingTimeAsDuration();
    if (left.count() > 0) {
        process_->DeadlineTimer.start(
            std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left), MaxTimerStep));
        return;
    }
    const auto total = std::chrono::milliseconds(clock_.elapsed());
    Abort(QString("The console program did not end within %1, the time-outs of its densities "
                  "one after another and a minute for its reports; it was stopped.")
              .arg(SpanText(total)));
}

void TConsoleDensitiesRun::Abort(const QString& problem) {
    if (!running_ || !aborted_.isEmpty() || process_->Process.state() == QProcess::NotRunning) {
        return;
    }
    aborted_ = problem;
    process_->DeadlineTimer.stop();
    process_->Process.terminate();
    if (!process_->KillTimer.isActive()) {
        process_->KillTimer.start(StopGraceMs);
    }
}

void TConsoleDensitiesRun::Stop() {
    if (!running_ || !process_ || process_->Process.state() == QProcess::NotRunning) {
        return;
    }
    stopped_ = true;
    process_->Process.terminate();
    process_->KillTimer.start(StopGraceMs);
}

void TConsoleDensitiesRun::Finished(int exitCode, bool crashed) {
    if (!running_) {
        return;
    }
    process_->KillTimer.stop();
    process_->DeadlineTimer.stop();
    QProcess& process = process_->Process;
    const QByteArray rest = process.readAllStandardOutput();
    stream_->Feed(std::string_view(rest.constData(), static_cast<std::size_t>(rest.size())));
    const QByteArray errors = process.readAllStandardError();
    errors_.append(errors.constData(),
                   std::min(static_cast<std::size_t>(errors.size()),
                            MaxErrorBytes - std::min(MaxErrorBytes, errors_.size())));
    // A stream cut off by Stop or by Abort ends where it was cut; what was wrong before that
    // is still said.
    const bool cut = stopped_ || !aborted_.isEmpty();
    if (!cut) {
        stream_->Finish();
        // A stopped console program wrote no report; a file there is not one of this run's.
        ReadReports();
    }
    pictures_ = TDensityPictures::Load(stream_->Results(),
                                       process_->Folder.filePath(PicturesName).toStdString());
    process_->Folder.remove(); // everything in it has been read
    const QString malformed = QString("The console program's report is malformed: %1.")
                                  .arg(QString::fromStdString(stream_->Problem()));
    if (!aborted_.isEmpty()) {
        End(aborted_);
    } else if (stopped_) {
        End(stream_->Malformed() ? malformed : QString()); // what ran stands; the rest was not run
    } else if (crashed) {
        // QProcess gives a program a signal ended the signal's number as its exit code.
        End(WithCause(
            QString("The console program %1 was ended by %2").arg(program_, SignalText(exitCode)),
            errors_));
    } else if (exitCode == 2 && !stream_->Done()) {
        End(WithCause("The console program refused the run", errors_));
    } else if (exitCode != 0 && exitCode != 1 && exitCode != 2) {
        End(WithCause(QString("The console program ended with exit code %1").arg(exitCode),
                      errors_));
    } else if (stream_->Malformed()) {
        End(malformed);
    } else {
        End({});
    }
}

void TConsoleDensitiesRun::ReadReports() {
    report_ = ReadReport(process_->Folder.path(), JUnitName, MaxJUnitSize, reportProblem_);
    html_ = ReadReport(process_->Folder.path(), HtmlName, MaxHtmlSize, reportProblem_);
}

void TConsoleDensitiesRun::End(const QString& problem) {
    process_->DeadlineTimer.stop();
    problem_ = problem;
    running_ = false;
    if (ended_) {
        ended_();
    }
}

} // namespace GUITestRunner
