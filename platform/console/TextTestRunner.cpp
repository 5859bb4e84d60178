#include "platform/console/TextTestRunner.h"

#include "platform/console/BrokenPipe.h"
#include "platform/console/EventReport.h"
#include "platform/console/JsonReport.h"
#include "platform/console/OutputCapture.h"
#include "platform/console/ShownOutput.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextPrinter.h"
#include "platform/system/Debugger.h"
#include "platform/testing/JUnitReport.h"
#include "platform/testing/OutcomeRecord.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <linux/magic.h>
#include <memory>
#include <optional>
#include <span>
#include <sys/statfs.h>
#include <unistd.h>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

using TChainVisit = std::function<void(const ITestPtr& test, std::string_view path,
                                       std::span<const ITest* const> chain)>;

// Walks the runnable tests below `test` in declaration order, keeping the path in one
// buffer and the suites above in one stack: no allocation per test, which matters with
// 100,000 of them.
void Walk(const ITestPtr& test, std::string& path, std::vector<const ITest*>& chain,
          const TChainVisit& visit) {
    if (!test->Enabled()) {
        return;
    }
    const std::size_t length = path.size();
    if (length > 0) {
        path += '.';
    }
    path += test->Name();
    chain.push_back(test.get());
    if (IsTestCase(*test)) {
        visit(test, path, chain);
    } else {
        for (const ITestPtr& child : test->Tests()) {
            Walk(child, path, chain, visit);
        }
    }
    chain.pop_back();
    path.resize(length);
}

void WalkRunnable(const ITestPtr& root, const TChainVisit& visit) {
    if (!root || !root->Enabled()) {
        return;
    }
    // The root is named after the executable; paths start below it, so that they stay the
    // same whatever the program file is called.
    std::string path;
    std::vector<const ITest*> chain{root.get()};
    for (const ITestPtr& child : root->Tests()) {
        Walk(child, path, chain, visit);
    }
}

bool Named(const TOptions& options, std::string_view path) {
    return options.Tests.empty() ||
           std::binary_search(options.Tests.begin(), options.Tests.end(), path, std::less<>());
}

void WalkChosen(
    const ITestPtr& root, const TOptions& options,
    const std::function<void(const ITestPtr& test, std::string_view path,
                             std::span<const ITest* const> chain, bool chosen)>& visit) {
    std::size_t matching = 0;
    WalkRunnable(root, [&](const ITestPtr& test, std::string_view path,
                           std::span<const ITest* const> chain) {
        const bool chosen =
            options.Filter.Matches(path) && Named(options, path) && options.Shard.Owns(matching++);
        visit(test, path, chain, chosen);
    });
}

// The chosen tests as the event report plans them: class path and name apart.
std::vector<TEventWriter::TPlanned> EventPlan(const std::vector<TChosenTest>& tests) {
    std::vector<TEventWriter::TPlanned> plan;
    for (const TChosenTest& test : tests) {
        const std::string& name = test.Test->Name();
        const std::size_t classLength =
            test.Path.size() > name.size() ? test.Path.size() - name.size() - 1 : 0;
        plan.push_back({test.Path.substr(0, classLength), name});
    }
    return plan;
}

void WalkPlanned(const ITestPtr& test, const TRunPlan& plan, std::string& path,
                 std::vector<TChosenTest>& tests) {
    const std::size_t length = path.size();
    if (length > 0) {
        path += '.';
    }
    path += test->Name();
    if (IsTestCase(*test)) {
        tests.push_back({test, path});
    } else {
        const std::vector<ITestPtr>& children = test->Tests();
        const std::span<const std::uint32_t> order = plan.OrderOf(*test);
        for (std::size_t k = 0; k < (order.empty() ? children.size() : order.size()); ++k) {
            const ITestPtr& child = children[order.empty() ? k : order[k]];
            if (plan.Contains(*child)) {
                WalkPlanned(child, plan, path, tests);
            }
        }
    }
    path.resize(length);
}

// --fail-fast: the run ends before the next test once one did not pass.
class TStopAtFailure : public ITestListener {
public:
    void Bind(TTestResult& result) { result_ = &result; }
    void TestFinished(const TTestRecord& record) override {
        if (record.Outcome() != TTestOutcome::Passed) {
            result_->Stop();
        }
    }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return TestFinishedEvent; }

private:
    TTestResult* result_ = nullptr;
};

// --break-on-failure: a debugger attached stops where a failure or error is recorded, in
// the test's own stack when a listener records it there; without one nothing happens.
class TBreakAtFailure : public ITestListener {
public:
    void AddFailure(const TTestFailure&) override { Break(); }
    void AddError(const TTestFailure&) override { Break(); }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return 0; }

private:
    static void Break() {
        if (sys::DebuggerAttached()) {
            std::raise(SIGTRAP);
        }
    }
};

} // namespace

void ForEachRunnable(const ITestPtr& root, const TVisit& visit) {
    WalkRunnable(root, [&](const ITestPtr& test, std::string_view path,
                           std::span<const ITest* const>) { visit(test, path); });
}

void ForEachChosen(const ITestPtr& root, const TOptions& options, const TChosenVisit& visit) {
    WalkChosen(root, options,
               [&](const ITestPtr& test, std::string_view path, std::span<const ITest* const>,
                   bool chosen) { visit(test, path, chosen); });
}

void CheckTestNames(const ITestPtr& root, const TOptions& options) {
    if (options.Tests.empty()) {
        return;
    }
    std::vector<bool> found(options.Tests.size(), false);
    ForEachRunnable(root, [&](const ITestPtr&, std::string_view path) {
        const auto at =
            std::lower_bound(options.Tests.begin(), options.Tests.end(), path, std::less<>());
        if (at != options.Tests.end() && *at == path) {
            found[static_cast<std::size_t>(at - options.Tests.begin())] = true;
        }
    });
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i]) {
            // A test registered under a name that no longer exists must not pass silently.
            throw EUsageError("No test has the path \"" + options.Tests[i] +
                              "\"; --list prints the paths of the tests.");
        }
    }
}

TRunPlan PlanRun(const ITestPtr& root, const TOptions& options) {
    TRunPlan plan;
    WalkChosen(
        root, options,
        [&](const ITestPtr&, std::string_view, std::span<const ITest* const> chain, bool chosen) {
            if (chosen) {
                plan.Add(chain);
            }
        });
    return plan;
}

std::vector<TChosenTest> RunnableTests(const ITestPtr& root) {
    std::vector<TChosenTest> tests;
    ForEachRunnable(root, [&](const ITestPtr& test, std::string_view path) {
        tests.push_back({test, std::string(path)});
    });
    return tests;
}

std::vector<TChosenTest> PlannedTests(const ITestPtr& root, const TRunPlan& plan) {
    std::vector<TChosenTest> tests;
    if (!root || !plan.Contains(*root)) {
        return tests;
    }
    // Paths start below the root, as the run's records have them.
    std::string path;
    const std::vector<ITestPtr>& children = root->Tests();
    const std::span<const std::uint32_t> order = plan.OrderOf(*root);
    for (std::size_t k = 0; k < (order.empty() ? children.size() : order.size()); ++k) {
        const ITestPtr& child = children[order.empty() ? k : order[k]];
        if (plan.Contains(*child)) {
            WalkPlanned(child, plan, path, tests);
        }
    }
    return tests;
}

std::vector<TChosenTest> ChooseTests(const ITestPtr& root, const TOptions& options) {
    std::vector<TChosenTest> tests;
    ForEachChosen(root, options, [&](const ITestPtr& test, std::string_view path, bool chosen) {
        if (chosen) {
            tests.push_back({test, std::string(path)});
        }
    });
    return tests;
}

namespace {

// The kernel's own file systems, where a report's check (an open folder, a name not taken)
// succeeds and its writing fails: found before the run, with the reason.
void CheckKernelFileSystem(const std::string& path) {
    // The nearest folder on the way that exists: the writer would make the others in it.
    std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    struct statfs system {};
    while (::statfs(folder.c_str(), &system) != 0) {
        if (errno != ENOENT || folder == folder.parent_path()) {
            return; // the writer's own check says why
        }
        folder = folder.parent_path();
    }
    if (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC) {
        const bool proc = system.f_type == PROC_SUPER_MAGIC;
        throw sys::Exception("Cannot write " + path + ": it is in " +
                             (proc ? "the kernel's process file system (proc)"
                                   : "the kernel's device file system (sysfs)") +
                             ", which takes no files; choose a place you may write to.");
    }
}

// The same file, by name or, once it exists as a regular file, by what it is. A device may
// take both (/dev/null, or /dev/stdout and /dev/stderr on one terminal).
// Where a report's path leads before the file exists: a link it names followed (to a file
// not made yet as well), then the links of its folders resolved.
std::filesystem::path TargetOf(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target = path;
    // As many links as the kernel follows in one path.
    for (int links = 0; links < 40 && fs::is_symlink(target, error); ++links) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        target = (next.is_absolute() ? next : target.parent_path() / next).lexically_normal();
    }
    const fs::path resolved = fs::weakly_canonical(target, error);
    return error ? target : resolved;
}

bool SameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    const std::filesystem::path one = std::filesystem::absolute(first, error).lexically_normal();
    const std::filesystem::path two = std::filesystem::absolute(second, error).lexically_normal();
    // Devices are written straight through, each report after the other (/dev/stdout twice).
    if (one.string().starts_with("/dev/") || two.string().starts_with("/dev/")) {
        return false;
    }
    if (one == two || TargetOf(one) == TargetOf(two)) {
        return true;
    }
    return std::filesystem::is_regular_file(first, error) &&
           std::filesystem::is_regular_file(second, error) &&
           std::filesystem::equivalent(first, second, error);
}

} // namespace

void WriteJsonListing(const TOptions& options, std::string_view runName,
                      std::span<const TJsonListed> tests) {
    CheckReportPaths(options);
    sys::TOutputFile file(options.JsonPath);
    file.Commit(JsonListing(runName, tests));
}

void CheckReportPaths(const TOptions& options) {
    const std::pair<const char*, const std::string*> reports[] = {
        {"--xml", &options.XmlPath}, {"--json", &options.JsonPath}, {"--html", &options.HtmlPath}};
    for (const auto& [option, path] : reports) {
        if (!path->empty()) {
            CheckKernelFileSystem(*path);
        }
    }
    for (std::size_t i = 0; i < std::size(reports); ++i) {
        for (std::size_t k = i + 1; k < std::size(reports); ++k) {
            const std::string& one = *reports[i].second;
            if (!one.empty() && !reports[k].second->empty() && SameFile(one, *reports[k].second)) {
                throw EUsageError(std::string(reports[i].first) + " and " + reports[k].first +
                                  " both name " + one + "; give each report a file of its own.");
            }
        }
    }
}

TRunFiles::TRunFiles(const TOptions& options) {
    CheckReportPaths(options);
    if (!options.XmlPath.empty()) {
        report_.emplace(options.XmlPath);
    }
    if (!options.JsonPath.empty()) {
        json_.emplace(options.JsonPath);
    }
    CheckStatusFiles(options.Shard);
}

TRunFiles::~TRunFiles() = default;

namespace {

// What a test wrote, under its failure on the console (the printer's lines come first).
class TShowOutput : public ITestListener {
public:
    TShowOutput(std::ostream& out, const TOutputCapture& capture)
        : out_(out)
        , capture_(capture) {}
    void TestFinished(const TTestRecord& record) override {
        if (!capture_.HasLastOutput() || record.Outcome() == TTestOutcome::Passed) {
            return;
        }
        out_ << ShownOutput(capture_.LastOutput());
    }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return TestFinishedEvent; }

private:
    std::ostream& out_;
    const TOutputCapture& capture_;
};

// What a test wrote, as an event after its "end", for the parent of a run at several
// densities: one field, escaped as every field is, so no byte of it can break the stream.
class TOutputEvents : public ITestListener {
public:
    TOutputEvents(std::ostream& out, const TOutputCapture& capture)
        : out_(out)
        , capture_(capture) {}
    void TestFinished(const TTestRecord&) override {
        if (capture_.HasLastOutput()) {
            out_ << "output\t" << EscapeEventField(capture_.LastOutput()) << '\n';
            out_.flush();
        }
    }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return TestFinishedEvent; }

private:
    std::ostream& out_;
    const TOutputCapture& capture_;
};

// Prints the chosen tests (--list), as text or events, and writes them as JSON (--json).
int ListTests(const ITestPtr& root, const TOptions& options, std::ostream& out, std::ostream& err) {
    const std::string runName = root ? root->Name() : std::string();
    // The JSON listing's path checked before anything is printed, written after: one to a
    // device (/dev/stdout) follows the lines, as every report does.
    std::optional<sys::TOutputFile> json;
    try {
        if (!options.JsonPath.empty()) {
            CheckReportPaths(options);
            json.emplace(options.JsonPath);
        }
    } catch (const sys::Exception& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    if (options.Events) {
        WriteEventListing(out, runName, EventPlan(ChooseTests(root, options)));
    } else {
        // Escaped as every name on the terminal is; --test reads it back.
        ForEachChosen(root, options, [&](const ITestPtr&, std::string_view path, bool chosen) {
            if (chosen) {
                out << TerminalText(path) << '\n';
            }
        });
    }
    out.flush();
    if (!json) {
        return ExitPassed;
    }
    std::vector<TJsonListed> listed;
    for (const TEventWriter::TPlanned& test : EventPlan(ChooseTests(root, options))) {
        listed.push_back({test.ClassPath, test.Name, 0});
    }
    try {
        json->Commit(JsonListing(runName, listed));
    } catch (const sys::Exception& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    return ExitPassed;
}

// The rounds of one run (--repeat, --shuffle, --fail-fast) into one result or one per round,
// with the outputs as its listeners.
class TRounds {
public:
    TRounds(const ITestPtr& root, const TOptions& options, std::ostream& out, std::ostream& err,
            TOutputCapture* capture, bool keepRounds, const TRunExtras* extras);
    // Runs every round; returns whether any failed.
    bool Run();
    const TTestResult& Result() const { return *result_; }
    const ITest& RunRoot() const { return runRoot_; }
    const std::vector<TJUnitNotRun>& NotRun() const { return notRun_; }
    // The result's records once each round had run: round r holds those from the end of
    // round r - 1 to its own.
    const std::vector<std::size_t>& RoundEnds() const { return roundEnds_; }

private:
    void StartResult();
    void Note(const std::string& text);
    void StartRound(int round);
    void RunRound();

    const ITestPtr& root_;
    const TOptions& options_;
    std::ostream& err_;
    TOutputCapture* capture_;
    bool keepRounds_;
    const TRunExtras* extras_;
    TTestSuite none_{""}; // nothing registered: still a run, with its summary and report
    ITest& runRoot_;
    // The plan of the first round; a shuffled run shuffles each round with its own seed.
    TRunPlan chosen_;
    std::uint32_t seed_;
    TRunPlan shuffled_;
    // Only a run that may stop early needs its tests by name beforehand.
    bool listPlanned_;
    std::vector<TChosenTest> planned_;
    TTextPrinter printer_;
    // With --events, the machine-readable report takes the console lines' place.
    TEventWriter events_;
    std::optional<TShowOutput> showOutput_;
    std::optional<TOutputEvents> outputEvents_;
    TStopAtFailure stopAtFailure_;
    TBreakAtFailure breakAtFailure_;
    std::optional<TTestResult> result_;
    std::vector<TJUnitNotRun> notRun_;
    std::vector<std::size_t> roundEnds_;
};

TRounds::TRounds(const ITestPtr& root, const TOptions& options, std::ostream& out,
                 std::ostream& err, TOutputCapture* capture, bool keepRounds,
                 const TRunExtras* extras)
    : root_(root)
    , options_(options)
    , err_(err)
    , capture_(capture)
    , keepRounds_(keepRounds)
    , extras_(extras)
    , runRoot_(root ? *root : static_cast<ITest&>(none_))
    , chosen_(PlanRun(root, options))
    , seed_(options.Seed.value_or(0))
    , shuffled_(options.Shuffle ? chosen_.Shuffled(runRoot_, seed_) : TRunPlan())
    , listPlanned_(options.Events || options.FailFast)
    , planned_(listPlanned_ ? PlannedTests(root, options.Shuffle ? shuffled_ : chosen_)
                            : std::vector<TChosenTest>())
    , printer_(out, options.Brief, options.Colour, ::isatty(STDOUT_FILENO) == 1 || !options.Capture)
    , events_(out, root ? root->Name() : std::string(),
              options.Events ? EventPlan(planned_) : std::vector<TEventWriter::TPlanned>()) {
    if (capture != nullptr && !options.Events) {
        showOutput_.emplace(out, *capture);
    } else if (capture != nullptr) {
        outputEvents_.emplace(out, *capture);
    }
    StartResult();
}

void TRounds::StartResult() {
    result_.emplace();
    // The capture's ending first and its start last: every other output's lines are the
    // run's, not the test's.
    if (capture_ != nullptr) {
        capture_->Bind(*result_);
        result_->AddListener(&capture_->Ending());
    }
    result_->AddListener(options_.Events ? static_cast<ITestListener*>(&events_) : &printer_);
    if (showOutput_) {
        result_->AddListener(&*showOutput_);
    }
    if (outputEvents_) {
        result_->AddListener(&*outputEvents_);
    }
    if (extras_ && extras_->Started) {
        extras_->Started(*result_);
    }
    if (options_.FailFast) {
        stopAtFailure_.Bind(*result_);
        result_->AddListener(&stopAtFailure_);
    }
    if (options_.BreakOnFailure) {
        result_->AddListener(&breakAtFailure_);
    }
    if (capture_ != nullptr) {
        result_->AddListener(&capture_->Starting());
    }
}

// With --events the notes go where the events do not.
void TRounds::Note(const std::string& text) {
    if (options_.Events) {
        err_ << "NOTE  " << TerminalText(text) << '\n';
    } else {
        printer_.Note(text);
    }
}

void TRounds::StartRound(int round) {
    if (round > 1 && options_.Shuffle) {
        seed_ = NextSeed(seed_);
        shuffled_ = chosen_.Shuffled(runRoot_, seed_);
        if (listPlanned_) {
            planned_ = PlannedTests(root_, shuffled_);
        }
    }
    if (options_.Repeat > 1) {
        printer_.StartRound(round, options_.Repeat);
    }
    if (options_.Shuffle) {
        // What replays this round's order exactly.
        Note("shuffled with --seed=" + std::to_string(seed_));
    }
    if (options_.FailFast && !options_.Events) {
        std::vector<std::string> paths;
        for (const TChosenTest& test : planned_) {
            paths.push_back(test.Path);
        }
        printer_.Expect(std::move(paths));
    }
    if (round > 1 && !keepRounds_) {
        StartResult();
    }
}

void TRounds::RunRound() {
    const std::size_t ranBefore = result_->Records().size();
    result_->Run(runRoot_, options_.Shuffle ? &shuffled_ : &chosen_);
    roundEnds_.push_back(result_->Records().size());
    if (!options_.FailFast) {
        return;
    }
    for (std::size_t i = result_->Records().size() - ranBefore; i < planned_.size(); ++i) {
        const std::string& name = planned_[i].Test->Name();
        const std::string& path = planned_[i].Path;
        notRun_.push_back({path.size() > name.size() ? path.substr(0, path.size() - name.size() - 1)
                                                     : std::string(),
                           name});
    }
}

bool TRounds::Run() {
    bool failed = false;
    int round = 1;
    for (; round <= options_.Repeat; ++round) {
        if (result_->ShouldStop()) {
            Note(round == options_.Repeat
                     ? "--fail-fast: round " + std::to_string(round) + " not run"
                     : "--fail-fast: rounds " + std::to_string(round) + " to " +
                           std::to_string(options_.Repeat) + " not run");
            break;
        }
        StartRound(round);
        RunRound();
        failed = failed || !result_->WasSuccessful();
    }
    if (options_.Repeat > 1) {
        printer_.PrintTotal(round - 1);
    }
    return failed;
}

// The JUnit notes of a program's outputs, with what each test wrote as its <system-out>.
TJUnitNotes NotesWithOutput(const TRunExtras* extras, const TOutputCapture* capture,
                            const TTestResult& result) {
    TJUnitNotes notes = extras ? extras->Notes : TJUnitNotes{};
    if (capture == nullptr) {
        return notes;
    }
    return [notes, capture, &result](const TTestRecord& record) {
        TJUnitTestNotes mine = notes ? notes(record) : TJUnitTestNotes{};
        const std::size_t index = static_cast<std::size_t>(&record - result.Records().data());
        const std::string& output = capture->OutputOf(index);
        if (!output.empty()) {
            mine.SystemOut += (mine.SystemOut.empty() ? "" : "\n") + output;
        }
        return mine;
    };
}

// The JSON report's one record of the run: every round's tests, each with what it wrote.
std::string JsonOfRun(const TRounds& rounds, const TOptions& options, const TOutputCapture* capture,
                      std::chrono::system_clock::time_point start) {
    const TTestResult& result = rounds.Result();
    std::vector<TTestName> notRun;
    for (const TJUnitNotRun& test : rounds.NotRun()) {
        notRun.push_back({test.ClassPath, test.Name});
    }
    const std::string& runName = rounds.RunRoot().Name();
    TRunRecord record = RunRecordOf(result, options.Density.value_or(0), runName, notRun);
    for (std::size_t i = 0; capture != nullptr && i < result.Records().size(); ++i) {
        record.Tests[i].Output = capture->OutputOf(i);
    }
    // One record per round, so that each round's suites are its own; the tests a stopped
    // run left go with its last round.
    // Each round takes its own tests out of the whole run's, never a copy of them all: a
    // report of N rounds costs memory in proportion to N, not N².
    std::vector<TRunRecord> roundRecords(rounds.RoundEnds().size());
    std::size_t first = 0;
    for (std::size_t r = 0; r < roundRecords.size(); ++r) {
        const std::size_t end =
            r + 1 < roundRecords.size() ? rounds.RoundEnds()[r] : record.Tests.size();
        TRunRecord& round = roundRecords[r];
        round.Density = record.Density;
        round.RunName = record.RunName;
        round.Tests.assign(std::make_move_iterator(record.Tests.begin() + first),
                           std::make_move_iterator(record.Tests.begin() + end));
        first = end;
    }
    const std::optional<std::uint32_t> seed =
        options.Shuffle ? options.Seed : std::optional<std::uint32_t>();
    return JsonReport(roundRecords, {runName, start, seed, false});
}

// Writes the reports once the run has ended; returns whether one could not be written (said
// on `err`, one sentence each). Each report is written or not on its own.
bool WriteReports(const TRounds& rounds, const TOptions& options, TRunFiles& files,
                  std::optional<TOutputCapture>& capture,
                  std::chrono::system_clock::time_point start, const TRunExtras* extras,
                  std::ostream& err) {
    const TOutputCapture* kept = capture ? &*capture : nullptr;
    std::optional<std::string> junit;
    if (files.Report() != nullptr) {
        junit = JUnitReport(rounds.Result(), rounds.RunRoot().Name(),
                            NotesWithOutput(extras, kept, rounds.Result()), rounds.NotRun());
    }
    std::optional<std::string> json;
    if (files.Json() != nullptr) {
        json = JsonOfRun(rounds, options, kept, start);
    }
    // The descriptors back before a report is written to one of them (/dev/stdout).
    capture.reset();
    if (extras && extras->WriteOutputs) {
        extras->WriteOutputs();
    }
    bool failed = extras && extras->OutputFailed && extras->OutputFailed();
    const std::pair<sys::TOutputFile*, std::optional<std::string>*> reports[] = {
        {files.Report(), &junit}, {files.Json(), &json}};
    for (const auto& [file, text] : reports) {
        if (file == nullptr) {
            continue;
        }
        try {
            file->Commit(**text);
        } catch (const sys::Exception& problem) {
            SayProblem(err, problem.what());
            failed = true;
        }
    }
    return failed;
}

} // namespace

int RunTests(const ITestPtr& root, const TOptions& options, std::ostream& out, std::ostream& err,
             TRunFiles* files, const TRunExtras* extras) {
    try {
        CheckTestNames(root, options);
    } catch (const EUsageError& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    if (options.List) {
        return ListTests(root, options, out, err);
    }
    // Ready before the first test runs, so that no run ends without its report.
    std::optional<TRunFiles> ownFiles;
    std::optional<TOutputCapture> capture;
    try {
        if (files == nullptr) {
            files = &ownFiles.emplace(options);
        }
        // Told now that the run starts, not before: a program that could not start ran
        // nothing.
        TouchStatusFiles(options.Shard);
        if (options.Capture) {
            capture.emplace();
        }
    } catch (const sys::Exception& problem) {
        SayProblem(err, problem.what());
        return ExitUsage;
    }
    const TBrokenPipeIgnored brokenPipe;
    const auto start = std::chrono::system_clock::now();
    // The run's own lines go to the streams it started with, a test's to the capture.
    std::ostream& runOut = capture ? capture->OutFor(out) : out;
    std::ostream& runErr = capture ? capture->ErrFor(err) : err;

    sys::TOutputFile* reportFile = files->Report();
    sys::TOutputFile* jsonFile = files->Json();
    // One result holds every round when a report or a program's listeners need them all;
    // otherwise each round has its own, so that many rounds keep one round's records.
    const bool keepRounds =
        reportFile != nullptr || jsonFile != nullptr || (extras && extras->Started);
    TRounds rounds(root, options, runOut, runErr, capture ? &*capture : nullptr, keepRounds,
                   extras);
    bool failed = false;
    try {
        failed = rounds.Run();
        runOut.flush();
        runErr.flush();
        // The reports after the lines printed on standard output, where one may go too.
        return WriteReports(rounds, options, *files, capture, start, extras, err) ? ExitUsage
               : failed                                                           ? ExitFailed
                                                                                  : ExitPassed;
    } catch (const sys::Exception& problem) {
        // Only an output can raise here (a test's exceptions are its outcome): the report
        // could not be written.
        capture.reset();
        SayProblem(err, problem.what());
        return ExitUsage;
    }
}

int RunRegisteredTests(const TOptions& options, std::ostream& out, std::ostream& err,
                       TRunFiles* files, const TRunExtras* extras) {
    return RunTests(RegisteredTests(), options, out, err, files, extras);
}

} // namespace TextTestRunner
