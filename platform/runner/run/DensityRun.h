#pragma once

// A run of the chosen tests at several densities in the background: the console program
// (TestProgramConsole --densities=… --events) started with QProcess and an argument list,
// its stream read as it comes, so that the window stays responsive. Stop sends SIGTERM to
// the console program, which ends its children and says nothing more. Its reports and the
// forms' pictures go to a private temporary folder, read when the run ends (regular files
// only, no link followed, never past a cap) and removed. What the console program says is
// checked as it comes: a stream gone wrong, or a run past its deadline, stops it.

#include "platform/runner/run/DensityPictures.h"
#include "platform/runner/run/DensityStream.h"

#include <QString>

#include <QElapsedTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GUITestRunner {

struct TDensityRequest {
    QString Program; // the console program
    std::vector<int> Densities;
    // The tests' paths as the console program lists them; empty: every test it has.
    std::vector<std::string> Tests;
    // The user's form files open in the window, given as --forms so that the console
    // program has their tests too.
    std::vector<std::string> Forms;
    // How many tests the window asks for at each density (0: no limit): a density whose plan
    // is longer breaks.
    std::size_t Asked = 0;
    // Each density's time-out, the console program's --timeout (0: none).
    std::chrono::milliseconds DensityTimeout{0};
    // The window's own for the whole run (0: none): a console program that has not ended by
    // then is stopped, and the run is broken with a sentence.
    std::chrono::milliseconds Deadline{0};
};

// The time-out of each density for a run of `tests` tests at it.
std::chrono::milliseconds DensityTimeout(std::size_t tests);
// The window's deadline for a run at `densities` densities, each with `densityTimeout`.
std::chrono::milliseconds RunDeadline(std::chrono::milliseconds densityTimeout,
                                      std::size_t densities);

// The console program beside this one: TestProgram and TestProgramConsole are installed
// and built into the same folder.
QString DefaultConsoleProgram();

// The arguments of the run (no shell: each is one argument as it stands): its reports and
// pictures go into `folder`.
QStringList DensityArguments(const TDensityRequest& request, const QString& folder);

// The window's Run at all densities: the console program run at every density, its stream
// read as it goes, its reports and pictures read when it ends.
class TConsoleDensitiesRun {
public:
    // `ended` is called once per started run, when it is over however it ended (also when
    // the program could not be started).
    TConsoleDensitiesRun(IDensityListener& listener, std::function<void()> ended);
    // A run still going is stopped and waited for.
    ~TConsoleDensitiesRun();
    TConsoleDensitiesRun(const TConsoleDensitiesRun&) = delete;
    TConsoleDensitiesRun& operator=(const TConsoleDensitiesRun&) = delete;

    // Called after each piece of the stream has been read: a window that shows the changes
    // then keeps each repaint small however fast the stream comes.
    std::function<void()> Fed;

    // Starts the run; the previous one's results are dropped.
    void Start(const TDensityRequest& request);
    // Ends the run: the console program and its children stop.
    void Stop();

    bool Running() const;
    bool Stopped() const { return stopped_; }
    qint64 ElapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }
    // Why the run as a whole went wrong, in one sentence; empty when it did not (the
    // problems of single densities are in the stream's results). A stream that went wrong
    // is said after Stop too.
    const QString& Problem() const { return problem_; }
    // Why a report the console program left was not read, in one sentence; empty when none
    // was refused.
    const QString& ReportProblem() const { return reportProblem_; }
    // The stream read so far (null before the first run).
    const TDensityStream* Stream() const { return stream_.get(); }
    // The all-densities JUnit report the console program wrote at the end of the run;
    // empty when it wrote none (stopped, or it broke).
    const std::string& Report() const { return report_; }
    // Its all-densities HTML report, likewise.
    const std::string& Html() const { return html_; }
    // The forms the run pictured, read from the folder when the run ended.
    const TDensityPictures& Pictures() const { return pictures_; }

private:
    // A new run's state: a process, a stream, nothing said yet.
    void Reset(const TDensityRequest& request);
    // False, and the run ended with a sentence, when the console program or the run's
    // folder is not there to start.
    bool CanStart();
    // The process's output, errors, end and failure to start, to this run.
    void Connect();
    void Read(const QByteArray& bytes);
    void Finished(int exitCode, bool crashed);
    // The run broke while going (its stream went wrong, or it passed its deadline): the
    // console program is stopped, and `problem` is said when it has ended.
    void Abort(const QString& problem);
    void CheckDeadline();
    // The run's reports, read from its folder.
    void ReadReports();
    void End(const QString& problem);

    struct TProcess;
    IDensityListener& listener_;
    std::function<void()> ended_;
    std::unique_ptr<TProcess> process_;
    std::unique_ptr<TDensityStream> stream_;
    QString program_;
    QString problem_;
    QString aborted_; // why Abort stopped the run
    QString reportProblem_;
    std::string report_;
    std::string html_;
    TDensityPictures pictures_;
    std::string errors_; // what the console program wrote on its standard error
    QElapsedTimer clock_;
    bool stopped_ = false;
    bool running_ = false;
};

// The all-densities JUnit report of the run: the console program's own when it wrote one,
// else made from what was read (a stopped run), named after the run (`runName` when the
// stream named none).
std::string DensityReport(const TConsoleDensitiesRun& run, const std::string& runName);
// The all-densities HTML report, likewise: the console program's own, else made by the same
// writer from what was read and the pictures.
std::string DensityHtmlReport(const TConsoleDensitiesRun& run, const std::string& runName);

} // namespace GUITestRunner
