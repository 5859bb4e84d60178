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

// Ends the process by `signal` at its default action, as it would have ended had the run not
// caught it: a calling shell script then stops as it does on Ctrl+C, where an exit code
// would let it carry on. What was written is flushed first.
[[noreturn]] void EndBySignal(int signal, std::ostream& out, std::ostream& err) {
    out.flush();
    err.flush();
    std::fflush(nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    const sys::TSignalMask let(SIG_UNBLOCK, sys::SignalSet({signal}));
    ::raise(signal);
    ::_exit(128 + signal); // not reached: the signal has ended the process
}

// The run itself; `interrupted` is set to the signal that ended it early. The signals held
// and the private folder are the caller's, so that both are gone before it ends by the
// signal.
int Run(const TOptions& options, std::span<const std::string_view> arguments,
        const std::string& program, std::ostream& out, std::ostream& err, TChildEntry entry,
        const std::function<void()>& check, const TIgnoredSignals& ignored,
        std::optional<TEndingSignalsHeld>& held, std::optional<TPrivateFolder>& privateFolder,
        int& interrupted) {
    // The reports' paths and the shard status files checked before any child starts.
    std::optional<TRunFiles> files;
    std::optional<sys::TOutputFile> html;
    if (!options.List) {
        try {
            files.emplace(options);
            if (!options.HtmlPath.empty()) {
                html.emplace(options.HtmlPath);
            }
            if (check) {
                check();
            }
        } catch (const sys::Exception& problem) {
            SayProblem(err, problem.what());
            return ExitUsage;
        }
        // What runs killed before they could clean up left behind.
        RemoveStalePrivateFolders(PrivateFolderBase());
    }
    // The HTML report needs each child's pictures: in the user's --pictures folder (each
    // name holds its density, so the children never write the same file), else in a folder
    // of this run's own that no signal leaves behind.
    std::string picturesFolder = options.PicturesDir;
    const bool privatePictures = html && picturesFolder.empty();
    // Qt in each child asks for the user's runtime folder; with none it makes one in /tmp
    // and says so. The children share one in the private folder, gone with it.
    const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool privateRuntime = runtime == nullptr || *runtime == '\0';
    std::string runtimeFolder;
    if (privatePictures || privateRuntime) {
        try {
            held.emplace(); // before the folder: it goes first
            const std::string& folder = privateFolder.emplace().Path();
            if (privatePictures) {
                picturesFolder = folder;
            }
            if (privateRuntime) {
                runtimeFolder = folder + "/runtime";
                if (::mkdir(runtimeFolder.c_str(), 0700) != 0) {
                    runtimeFolder.clear(); // Qt's own fallback then
                }
            }
        } catch (const sys::Exception& problem) {
            SayProblem(err, problem.what());
            return ExitUsage;
        }
    }
    std::vector<const char*> parentEnvironment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        parentEnvironment.push_back(*entry);
    }
    std::vector<std::string> baseArguments = ChildArguments(arguments);
    if (privatePictures) {
        baseArguments.push_back("--pictures=" + picturesFolder);
    }
    if (options.Shuffle) {
        // Every density in the same order: the parent's seed, one from the clock included.
        baseArguments.push_back("--seed=" + std::to_string(*options.Seed));
    }
    std::vector<std::string> environment = ChildEnvironment(parentEnvironment);
    if (!runtimeFolder.empty()) {
        std::erase_if(environment, [](const std::string& variable) {
            return variable.starts_with("XDG_RUNTIME_DIR=");
        });
        environment.push_back("XDG_RUNTIME_DIR=" + runtimeFolder);
    }
    TChildRunSettings settings;
    settings.Program = program;
    settings.Entry = entry;
    settings.Jobs = Jobs(options);
    settings.Ignored = ignored;

    try {
        // Which tests are chosen, when the pairs must be counted: one child lists them.
        const bool sharded = options.Shard.Total > 1;
        std::vector<TOutcomeRecord> chosen;
        std::string listedName; // the run's name, as the listing child said it
        if (options.List || sharded) {
            TChildJob list{0, baseArguments, environment, true, options.Timeout};
            list.Arguments.push_back("--events");
            list.Arguments.push_back("--list");
            TChildRunOutcome listed;
            interrupted = RunLettingSignals(held, [&] { listed = RunChildren({list}, settings); });
            if (interrupted == 0) {
                interrupted = listed.Interrupted;
            }
            if (interrupted != 0) {
                return ExitFailed;
            }
            const TRunRecord& result = listed.Results.front();
            if (!result.Problem.empty()) {
                err << "Cannot list the tests: " << result.Problem << '\n';
                return result.BadUsage ? ExitUsage : ExitFailed;
            }
            chosen = result.Tests;
            listedName = result.RunName;
        }
        if (options.List && !options.JsonPath.empty()) {
            std::vector<TJsonListed> pairs;
            for (std::size_t d = 0; d < options.Densities.size(); ++d) {
                for (std::size_t t = 0; t < chosen.size(); ++t) {
                    if (OwnsPair(options.Shard, d, chosen.size(), t)) {
                        pairs.push_back(
                            {chosen[t].ClassPath, chosen[t].Name, options.Densities[d]});
                    }
                }
            }
            WriteJsonListing(options, listedName, pairs);
        }
        if (options.List) {
            for (std::size_t d = 0; d < options.Densities.size(); ++d) {
                for (std::size_t t = 0; t < chosen.size(); ++t) {
                    if (OwnsPair(options.Shard, d, chosen.size(), t)) {
                        out << options.Densities[d] << ' ' << TerminalText(chosen[t].Path())
                            << '\n';
                    }
                }
            }
            out.flush();
            return ExitPassed;
        }

        // Told now that the run starts (as a run at one density does it).
        TouchStatusFiles(options.Shard);
        const auto start = std::chrono::system_clock::now();
        if (options.Shuffle) {
            // What replays the order; beside the events, not among them.
            (options.Events ? err : out) << "NOTE  shuffled with --seed=" << *options.Seed << '\n';
        }

        std::vector<TChildJob> jobs;
        std::vector<std::size_t> densityOfJob;
        std::vector<TRunRecord> results(options.Densities.size());
        std::vector<std::vector<TOutcomeRecord>> expected(options.Densities.size());
        for (std::size_t d = 0; d < options.Densities.size(); ++d) {
            results[d].Density = options.Densities[d];
            TChildJob job{options.Densities[d], baseArguments, environment, false, options.Timeout};
            job.Arguments.push_back("--events");
            job.Arguments.push_back("--density=" + std::to_string(options.Densities[d]));
            if (sharded) {
                for (std::size_t t = 0; t < chosen.size(); ++t) {
                    if (OwnsPair(options.Shard, d, chosen.size(), t)) {
                        expected[d].push_back(chosen[t]);
                    }
                }
                if (expected[d].empty()) {
                    continue; // none of this density's pairs is ours: no child for it
                }
                job.Environment.push_back("TEST_TOTAL_SHARDS=" +
                                          std::to_string(options.Shard.Total));
                job.Environment.push_back(
                    "TEST_SHARD_INDEX=" +
                    std::to_string(ChildShardIndex(options.Shard, d, chosen.size())));
            }
            jobs.push_back(std::move(job));
            densityOfJob.push_back(d);
        }
        if (options.Events) {
            // Each child's events as they come, by density, for a program that shows the
            // run while it goes (the runner window).
            out << DensityEventsHeader << '\n';
            out.flush();
            settings.OnEvent = [&](std::size_t job, std::string_view line) {
                out << "density\t" << jobs[job].Density << '\t' << line << '\n';
                out.flush();
            };
        }
        TChildRunOutcome run;
        interrupted = RunLettingSignals(held, [&] { run = RunChildren(jobs, settings); });
        if (interrupted == 0) {
            interrupted = run.Interrupted;
        }
        if (interrupted != 0) {
            return ExitFailed; // nothing written: the reports are made at the end
        }
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            results[densityOfJob[j]] = std::move(run.Results[j]);
        }
        // The run is named even when no child said its name: as each would have named it.
        std::string runName;
        bool badUsage = false;
        for (std::size_t d = 0; d < results.size(); ++d) {
            if (!sharded) {
                // Every child runs the same tests: any complete plan says what they were.
                for (const TRunRecord& other : results) {
                    if (!other.Tests.empty()) {
                        expected[d] = other.Tests;
                        break;
                    }
                }
            }
            FillBrokenRun(results[d], expected[d]);
            if (runName.empty()) {
                runName = results[d].RunName;
            }
            badUsage = badUsage || results[d].BadUsage;
        }
        if (runName.empty()) {
            runName = sys::TestNameFromPath(program);
        }

        std::vector<std::string> order;
        for (const TOutcomeRecord& test : chosen) {
            order.push_back(test.Path());
        }
        if (options.Events) {
            for (const TRunRecord& result : results) {
                if (!result.Problem.empty()) {
                    out << "problem\t" << result.Density << '\t' << EscapeEventField(result.Problem)
                        << '\n';
                }
            }
            out << "done\n";
            out.flush();
        } else {
            PrintDensityMatrix(out, results, options.Brief, order);
        }
        // A report that cannot be written is one sentence and bad usage, as at one density;
        // the other report is still written.
        bool reportFailed = false;
        if (html) {
            try {
                // The pictures' bytes read into the records; the other reports name the files.
                ReadDensityPictures(results, picturesFolder, err);
                html->Commit(report::HtmlReport(results, runName));
            } catch (const sys::Exception& problem) {
                SayProblem(err, problem.what());
                reportFailed = true;
            }
        }
        const std::optional<std::uint32_t> seed =
            options.Shuffle ? options.Seed : std::optional<std::uint32_t>();
        const std::pair<sys::TOutputFile*, std::function<std::string()>> reports[] = {
            {files->Report(),
             [&] {
                 return DensityJUnitReport(results, runName, options.PicturesDir);
             }},
            {files->Json(), [&] {
                 return JsonReport(results, {runName, start, seed, true});
             }}};
        for (const auto& [file, text] : reports) {
            if (file == nullptr) {
                continue;
            }
            try {
                file->Commit(text());
            } catch (const sys::Exception& problem) {
                SayProblem(err, problem.what());
                reportFailed = true;
            }
        }
        if (badUsage || reportFailed) {
            return ExitUsage;
        }
        return std::all_of(results.begin(), results.end(),
                           [](const TRunRecord& result) { return result.Passed(); })
                   ? ExitPassed
                   : ExitFailed;
    } catch (const sys::Exception& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }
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
        code = Run(options, arguments, program, out, err, entry, check, ignored, held,
                   privateFolder, interrupted);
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
