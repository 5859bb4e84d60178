#include "platform/console/DensityRunner.h"

#include "platform/console/BrokenPipe.h"
#include "platform/console/ChildRun.h"
#include "platform/console/DensityHtml.h"
#include "platform/console/DensityJUnit.h"
#include "platform/console/DensityMatrix.h"
#include "platform/console/EventReport.h"
#include "platform/console/JsonReport.h"
#include "platform/console/PrivateFolder.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextTestRunner.h"
#include "platform/report/HtmlReport.h"
#include "platform/system/ModulePath.h"
#include "platform/system/SignalMask.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace TextTestRunner {

using namespace TestFramework;

namespace {

// Options only the parent acts on; everything else (the filter above all) goes to each child.
constexpr std::string_view ParentOnly[] = {
    "--densities=", "--jobs=", "--timeout=", "--xml=",  "--json=",
    "--html=",      "--brief", "--list",     "--events"};

// Variables only the parent answers for: a child writes no report, shards nothing by
// itself and touches no status file.
constexpr std::string_view ParentVariables[] = {
    "XML_OUTPUT_FILE",   "TEST_TOTAL_SHARDS",      "TEST_SHARD_INDEX",       "GTEST_TOTAL_SHARDS",
    "GTEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE", "GTEST_SHARD_STATUS_FILE"};

int Jobs(const TOptions& options) {
    if (options.Jobs > 0) {
        return options.Jobs;
    }
    // The cores this process may use, which in a container or under taskset can be fewer
    // than the machine has.
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max(1, CPU_COUNT(&cores));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The pair (density d, test t) of T tests has the index d * T + t.
bool OwnsPair(const TShard& shard, std::size_t density, std::size_t tests, std::size_t test) {
    return shard.Owns(density * tests + test);
}

// The shard index that gives a child at density d exactly this shard's pairs: its test t
// runs in its own shard t mod N, which must be (k - d * T) mod N.
int ChildShardIndex(const TShard& shard, std::size_t density, std::size_t tests) {
    const std::size_t total = static_cast<std::size_t>(shard.Total);
    const std::size_t offset = (density * tests) % total;
    return static_cast<int>((static_cast<std::size_t>(shard.Index) + total - offset) % total);
}

// A density whose child broke before it said which tests it would run stands for the tests
// it was to run (`expected`), none of them reached.
void FillBrokenRun(TRunRecord& result, const std::vector<TOutcomeRecord>& expected) {
    if (!result.Tests.empty() || result.Problem.empty() || result.BadUsage) {
        return;
    }
    for (const TOutcomeRecord& planned : expected) {
        TOutcomeRecord& test = result.Tests.emplace_back();
        test.ClassPath = planned.ClassPath;
        test.Name = planned.Name;
        test.Density = result.Density;
    }
    ConcludeBrokenRun(result, -1);
}

// Runs the children, which catch the ending signals themselves and let them through while
// they do, even when they are held; a signal that came while held is returned instead.
int RunLettingSignals(std::optional<TEndingSignalsHeld>& held, const std::function<void()>& work) {
    if (!held) {
        work();
        return 0;
    }
    return held->Let(work);
}

// Ends the process by `signal` at its default action (EndBySignalsDefault), what was written
// flushed first.
[[noreturn]] void EndBySignal(int signal, std::ostream& out, std::ostream& err) {
    out.flush();
    err.flush();
    std::fflush(nullptr);
    EndBySignalsDefault(signal);
}

// One run at several densities, from its options to its reports, each stage a function and
// the state kept once here. The signals held and the private folder are the caller's, so
// that both are gone before the process ends by a signal that interrupted the run.
class TParentRun {
public:
    TParentRun(const TOptions& options, std::ostream& out, std::ostream& err,
               std::optional<TEndingSignalsHeld>& held,
               std::optional<TPrivateFolder>& privateFolder)
        : options_(options)
        , out_(out)
        , err_(err)
        , held_(held)
        , privateFolder_(privateFolder)
        , sharded_(options.Shard.Total > 1) {}

    // The exit code; `interrupted` is set to the signal that ended the run early.
    int Run(std::span<const std::string_view> arguments, const std::string& program,
            TChildEntry entry, const std::function<void()>& check, const TIgnoredSignals& ignored,
            int& interrupted);

private:
    bool CheckOutputs(const std::function<void()>& check);
    bool MakePrivateFolders();
    void PrepareChildren(std::span<const std::string_view> arguments, const std::string& program,
                         TChildEntry entry, const TIgnoredSignals& ignored);
    // Runs `jobs`; false when a signal ended them (`interrupted`), the results then unused.
    bool RunJobs(const std::vector<TChildJob>& jobs, TChildRunOutcome& outcome, int& interrupted);
    // Which tests are chosen, when the pairs must be counted: one child lists them. An exit
    // code when the run ends here.
    std::optional<int> ListTests(int& interrupted);
    int PrintListing();
    std::vector<TChildJob> PlanJobs(std::vector<std::size_t>& densityOfJob);
    void Conclude(const std::string& program);
    void PrintOutcome();
    // False when a report could not be written (said already).
    bool WriteReports();
    bool Owns(std::size_t density, std::size_t test) const {
        return OwnsPair(options_.Shard, density, chosen_.size(), test);
    }

    const TOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<TEndingSignalsHeld>& held_;
    std::optional<TPrivateFolder>& privateFolder_;
    const bool sharded_;
    std::optional<TRunFiles> files_; // the reports' files, made before any child starts
    std::optional<sys::TOutputFile> html_;
    std::string picturesFolder_; // where the children picture, when they do
    bool privatePictures_ = false;
    std::string runtimeFolder_; // Qt's runtime folder for the children, or empty
    std::vector<std::string> baseArguments_;
    std::vector<std::string> environment_;
    TChildRunSettings settings_;
    std::vector<TOutcomeRecord> chosen_; // the tests a listing child named (sharded, --list)
    std::string listedName_;
    std::vector<TRunRecord> results_;                   // one per density
    std::vector<std::vector<TOutcomeRecord>> expected_; // what each density was to run
    std::string runName_;
    bool badUsage_ = false;
    std::chrono::system_clock::time_point start_;
};

// The reports' paths and the shard status files checked before any child starts.
bool TParentRun::CheckOutputs(const std::function<void()>& check) {
    if (options_.List) {
        return true;
    }
    try {
        files_.emplace(options_);
        if (!options_.HtmlPath.empty()) {
            html_.emplace(options_.HtmlPath);
        }
        if (check) {
            check();
        }
    } catch (const sys::Exception& problem) {
        SayProblem(err_, problem.what());
        return false;
    }
    // What runs killed before they could clean up left behind.
    RemoveStalePrivateFolders(PrivateFolderBase());
    return true;
}

// The HTML report needs each child's pictures: in the user's --pictures folder (each name
// holds its density, so the children never write the same file), else in a folder of this
// run's own that no signal leaves behind. Qt in each child asks for the user's runtime
// folder; with none it makes one in /tmp and says so: the children share one in the private
// folder, gone with it.
bool TParentRun::MakePrivateFolders() {
    picturesFolder_ = options_.PicturesDir;
    privatePictures_ = html_ && picturesFolder_.empty();
    const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool privateRuntime = runtime == nullptr || *runtime == '\0';
    if (!privatePictures_ && !privateRuntime) {
        return true;
    }
    try {
        held_.emplace(); // before the folder: it goes first
        const std::string& folder = privateFolder_.emplace().Path();
        if (privatePictures_) {
            picturesFolder_ = folder;
        }
        if (privateRuntime) {
            runtimeFolder_ = folder + "/runtime";
            if (::mkdir(runtimeFolder_.c_str(), 0700) != 0) {
                runtimeFolder_.clear(); // Qt's own fallback then
            }
        }
    } catch (const sys::Exception& problem) {
        SayProblem(err_, problem.what());
        return false;
    }
    return true;
}

void TParentRun::PrepareChildren(std::span<const std::string_view> arguments,
                                 const std::string& program, TChildEntry entry,
                                 const TIgnoredSignals& ignored) {
    std::vector<const char*> parentEnvironment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        parentEnvironment.push_back(*variable);
    }
    baseArguments_ = ChildArguments(arguments);
    if (privatePictures_) {
        baseArguments_.push_back("--pictures=" + picturesFolder_);
    }
    if (options_.Shuffle) {
        // Every density in the same order: the parent's seed, one from the clock included.
        baseArguments_.push_back("--seed=" + std::to_string(*options_.Seed));
    }
    environment_ = ChildEnvironment(parentEnvironment);
    if (!runtimeFolder_.empty()) {
        std::erase_if(environment_, [](const std::string& variable) {
            return variable.starts_with("XDG_RUNTIME_DIR=");
        });
        environment_.push_back("XDG_RUNTIME_DIR=" + runtimeFolder_);
    }
    settings_.Program = program;
    settings_.Entry = entry;
    settings_.Jobs = Jobs(options_);
    settings_.Ignored = ignored;
}

bool TParentRun::RunJobs(const std::vector<TChildJob>& jobs, TChildRunOutcome& outcome,
                         int& interrupted) {
    interrupted = RunLettingSignals(held_, [&] { outcome = RunChildren(jobs, settings_); });
    if (interrupted == 0) {
        interrupted = outcome.Interrupted;
    }
    return interrupted == 0;
}

std::optional<int> TParentRun::ListTests(int& interrupted) {
    if (!options_.List && !sharded_) {
        return std::nullopt;
    }
    TChildJob list{0, baseArguments_, environment_, true, options_.Timeout};
    list.Arguments.push_back("--events");
    list.Arguments.push_back("--list");
    TChildRunOutcome listed;
    if (!RunJobs({list}, listed, interrupted)) {
        return ExitFailed;
    }
    const TRunRecord& result = listed.Results.front();
    if (!result.Problem.empty()) {
        err_ << "Cannot list the tests: " << result.Problem << '\n';
        return result.BadUsage ? ExitUsage : ExitFailed;
    }
    chosen_ = result.Tests;
    listedName_ = result.RunName;
    return options_.List ? std::optional<int>(PrintListing()) : std::nullopt;
}

// --list: each pair this run (its shard) owns, and with --json the same as JSON.
int TParentRun::PrintListing() {
    std::vector<TJsonListed> pairs;
    for (std::size_t d = 0; d < options_.Densities.size(); ++d) {
        for (std::size_t t = 0; t < chosen_.size(); ++t) {
            if (Owns(d, t)) {
                pairs.push_back({chosen_[t].ClassPath, chosen_[t].Name, options_.Densities[d]});
            }
        }
    }
    for (const TJsonListed& pair : pairs) {
        out_ << pair.Density << ' '
             << TerminalText(pair.ClassPath.empty() ? pair.Name : pair.ClassPath + '.' + pair.Name)
             << '\n';
    }
    out_.flush();
    // After the lines, as every report: one to a device (/dev/stdout) follows them.
    if (!options_.JsonPath.empty()) {
        WriteJsonListing(options_, listedName_, pairs);
    }
    return ExitPassed;
}

// One child per density, each told its density and, sharded, the shard that gives it exactly
// this run's pairs; `densityOfJob` says whose each job is.
std::vector<TChildJob> TParentRun::PlanJobs(std::vector<std::size_t>& densityOfJob) {
    std::vector<TChildJob> jobs;
    results_.assign(options_.Densities.size(), {});
    expected_.assign(options_.Densities.size(), {});
    for (std::size_t d = 0; d < options_.Densities.size(); ++d) {
        results_[d].Density = options_.Densities[d];
        TChildJob job{options_.Densities[d], baseArguments_, environment_, false, options_.Timeout};
        job.Arguments.push_back("--events");
        job.Arguments.push_back("--density=" + std::to_string(options_.Densities[d]));
        if (sharded_) {
            for (std::size_t t = 0; t < chosen_.size(); ++t) {
                if (Owns(d, t)) {
                    expected_[d].push_back(chosen_[t]);
                }
            }
            if (expected_[d].empty()) {
                continue; // none of this density's pairs is ours: no child for it
            }
            job.Environment.push_back("TEST_TOTAL_SHARDS=" + std::to_string(options_.Shard.Total));
            job.Environment.push_back(
                "TEST_SHARD_INDEX=" +
                std::to_string(ChildShardIndex(options_.Shard, d, chosen_.size())));
        }
        jobs.push_back(std::move(job));
        densityOfJob.push_back(d);
    }
    return jobs;
}

// Each density's record made whole: a child that broke before it planned stands for the tests
// it was to run, and the run is named even when no child said its name, as each would have.
void TParentRun::Conclude(const std::string& program) {
    for (std::size_t d = 0; d < results_.size(); ++d) {
        if (!sharded_) {
            // Every child runs the same tests: any complete plan says what they were.
            for (const TRunRecord& other : results_) {
                if (!other.Tests.empty()) {
                    expected_[d] = other.Tests;
                    break;
                }
            }
        }
        FillBrokenRun(results_[d], expected_[d]);
        if (runName_.empty()) {
            runName_ = results_[d].RunName;
        }
        badUsage_ = badUsage_ || results_[d].BadUsage;
    }
    if (runName_.empty()) {
        runName_ = sys::TestNameFromPath(program);
    }
}

// With --events the densities that broke and "done"; else the matrix.
void TParentRun::PrintOutcome() {
    if (!options_.Events) {
        std::vector<std::string> order;
        for (const TOutcomeRecord& test : chosen_) {
            order.push_back(test.Path());
        }
        PrintDensityMatrix(out_, results_, options_.Brief, order, options_.Colour);
        return;
    }
    for (const TRunRecord& result : results_) {
        if (!result.Problem.empty()) {
            out_ << "problem\t" << result.Density << '\t' << EscapeEventField(result.Problem)
                 << '\n';
        }
    }
    out_ << "done\n";
    out_.flush();
}

// A report that cannot be written is one sentence and bad usage, as at one density; the
// others are still written.
bool TParentRun::WriteReports() {
    bool written = true;
    const auto commit = [&](sys::TOutputFile* file, const std::function<std::string()>& text) {
        if (file == nullptr) {
            return;
        }
        try {
            file->Commit(text());
        } catch (const sys::Exception& problem) {
            SayProblem(err_, problem.what());
            written = false;
        }
    };
    commit(html_ ? &*html_ : nullptr, [&] {
        // The pictures' bytes read into the records; the other reports name the files.
        ReadDensityPictures(results_, picturesFolder_, err_);
        return report::HtmlReport(results_, runName_);
    });
    if (!files_) {
        return written; // a listing writes no report
    }
    commit(files_->Report(),
           [&] { return DensityJUnitReport(results_, runName_, options_.PicturesDir); });
    const std::optional<std::uint32_t> seed =
        options_.Shuffle ? options_.Seed : std::optional<std::uint32_t>();
    commit(files_->Json(), [&] { return JsonReport(results_, {runName_, start_, seed, true}); });
    return written;
}

int TParentRun::Run(std::span<const std::string_view> arguments, const std::string& program,
                    TChildEntry entry, const std::function<void()>& check,
                    const TIgnoredSignals& ignored, int& interrupted) {
    if (!CheckOutputs(check) || !MakePrivateFolders()) {
        return ExitUsage;
    }
    PrepareChildren(arguments, program, entry, ignored);
    if (const std::optional<int> code = ListTests(interrupted)) {
        return *code;
    }
    // Told now that the run starts (as a run at one density does it).
    TouchStatusFiles(options_.Shard);
    start_ = std::chrono::system_clock::now();
    if (options_.Shuffle) {
        // What replays the order; beside the events, not among them.
        (options_.Events ? err_ : out_) << "NOTE  shuffled with --seed=" << *options_.Seed << '\n';
    }
    std::vector<std::size_t> densityOfJob;
    const std::vector<TChildJob> jobs = PlanJobs(densityOfJob);
    if (options_.Events) {
        // Each child's events as they come, by density, for a program that shows the run
        // while it goes (the runner window).
        out_ << DensityEventsHeader << '\n';
        out_.flush();
        settings_.OnEvent = [&](std::size_t job, std::string_view line) {
            out_ << "density\t" << jobs[job].Density << '\t' << line << '\n';
            out_.flush();
        };
    }
    TChildRunOutcome run;
    if (!RunJobs(jobs, run, interrupted)) {
        return ExitFailed; // nothing written: the reports are made at the end
    }
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        results_[densityOfJob[j]] = std::move(run.Results[j]);
    }
    Conclude(program);
    PrintOutcome();
    if (!WriteReports() || badUsage_) {
        return ExitUsage;
    }
    return std::all_of(results_.begin(), results_.end(),
                       [](const TRunRecord& result) { return result.Passed(); })
               ? ExitPassed
               : ExitFailed;
}

} // namespace

std::vector<std::string> ChildArguments(std::span<const std::string_view> arguments) {
    std::vector<std::string> kept;
    for (const std::string_view argument : arguments) {
        const bool parentOnly =
            std::any_of(std::begin(ParentOnly), std::end(ParentOnly), [&](std::string_view name) {
                return name.back() == '=' ? argument.starts_with(name) : argument == name;
            });
        if (!parentOnly) {
            kept.emplace_back(argument);
        }
    }
    return kept;
}

std::vector<std::string> ChildEnvironment(std::span<const char* const> environment) {
    std::vector<std::string> kept;
    for (const char* entry : environment) {
        const std::string_view text(entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (std::find(std::begin(ParentVariables), std::end(ParentVariables), name) ==
            std::end(ParentVariables)) {
            kept.emplace_back(text);
        }
    }
    return kept;
}

int RunAtDensities(const TOptions& options, std::span<const std::string_view> arguments,
                   const std::string& program, std::ostream& out, std::ostream& err,
                   TChildEntry entry, const std::function<void()>& check) {
    int interrupted = 0;
    int code = ExitFailed;
    {
        // As the process was started, before any handler of the run's own.
        const TIgnoredSignals ignored = TIgnoredSignals::Now();
        // Around the whole run, its last flush included, and outliving the signals held.
        const TBrokenPipeIgnored brokenPipe;
        std::optional<TEndingSignalsHeld> held; // before the folder: it goes first
        std::optional<TPrivateFolder> privateFolder;
        try {
            code = TParentRun(options, out, err, held, privateFolder)
                       .Run(arguments, program, entry, check, ignored, interrupted);
        } catch (const sys::Exception& problem) {
            SayProblem(err, problem.what()); // a child that could not be started at all
            code = ExitUsage;
        }
        if (held && interrupted == 0) {
            // One that came while the reports were written: they are whole, and it still ends
            // the process.
            interrupted = held->Take();
        }
        out.flush();
        err.flush();
    } // the folder removed, the signals let through again
    if (interrupted != 0) {
        EndBySignal(interrupted, out, err);
    }
    return code;
}

} // namespace TextTestRunner
