/*
 * Drives a table of four small modules through the runtime inside the test process, then starts a
 * separate probe program for what only a whole process can show: its exit code and printed output.
 * The in-process modules append to one shared journal, so a single comparison covers both which
 * steps ran and in what order. The fixture empties the journal and clears the failure switch
 * before each of its tests.
 */
#include "platform/system/Runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The modules below write what they do here.
std::vector<std::string> journal;
bool failInB = false;

void InitA() {
    journal.push_back("init A");
}
void FinA() {
    journal.push_back("fin A");
}
void InitB() {
    journal.push_back("init B");
    // The journal entry comes before the throw, so an attempted start that failed still shows as
    // "init B".
    if (failInB) {
        throw std::runtime_error("B cannot start");
    }
}
void FinB() {
    journal.push_back("fin B");
}
void FinC() {
    journal.push_back("fin C");
}
void InitD() {
    journal.push_back("init D");
}

// C has no initialisation and D no finalisation: both steps are optional.
constexpr std::array modules = {
    sys::TModule{"A", &InitA, &FinA},
    sys::TModule{"B", &InitB, &FinB},
    sys::TModule{"C", nullptr, &FinC},
    sys::TModule{"D", &InitD, nullptr},
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        failInB = false;
    }
};

TEST_F(RuntimeTest, InitialisesInTableOrderAndFinalisesInReverse) {
    sys::TRuntime runtime(modules);
    runtime.Initialize();
    // C counts although it has no initialisation function: the count is of table entries passed,
    // not of functions called.
    EXPECT_EQ(runtime.InitializedCount(), 4u);
    EXPECT_TRUE(runtime.Finalize());
    EXPECT_EQ(journal,
              (std::vector<std::string>{"init A", "init B", "init D", "fin C", "fin B", "fin A"}));
}

TEST_F(RuntimeTest, FailingInitialisationStopsStartUpAndIsFinalisedItself) {
    failInB = true;
    sys::TRuntime runtime(modules);
    EXPECT_THROW(runtime.Initialize(), std::runtime_error);
    EXPECT_EQ(runtime.InitializedCount(), 2u); // A, and B which raised
    // B's own finalisation runs although its start failed, while C and D were not reached, so the
    // journal has no "fin C".
    runtime.Finalize();
    EXPECT_EQ(journal, (std::vector<std::string>{"init A", "init B", "fin B", "fin A"}));
}

TEST_F(RuntimeTest, FinalisesOnlyOnce) {
    {
        sys::TRuntime runtime(modules);
        runtime.Initialize();
        runtime.Finalize();
    } // the destructor must not finalise again
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "fin A"), 1);
}

TEST_F(RuntimeTest, RunProgramReportsAnEscapingExceptionAndStillFinalises) {
    std::vector<std::string> reported;
    sys::SetExceptionReporter([&](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
            journal.push_back("reported");
        }
    });
    const int code = sys::RunProgram(modules, [] { throw std::logic_error("entry failed"); });
    // The reporter holds references to this test's locals, so it must be taken out before they go
    // out of scope.
    sys::SetExceptionReporter(nullptr);

    EXPECT_EQ(code, 1);
    EXPECT_EQ(reported, std::vector<std::string>{"entry failed"});
    // Reported while the modules still exist, then finalised in reverse.
    EXPECT_EQ(journal, (std::vector<std::string>{"init A", "init B", "init D", "reported", "fin C",
                                                 "fin B", "fin A"}));
}

TEST_F(RuntimeTest, RunProgramGivesZeroAfterANormalEnd) {
    bool entered = false;
    // Three is the number of initialisation functions in the table: A, B and D, with none for C.
    EXPECT_EQ(sys::RunProgram(modules, [&] { entered = journal.size() == 3; }), 0);
    EXPECT_TRUE(entered) << "the entry block runs after every initialisation";
}

// --- a real process ----------------------------------------------------------------------

struct ProcessResult {
    int exitCode;
    std::string output;
};

ProcessResult RunProbe(const std::string& mode) {
    // Standard error is joined to standard output so that exception reports can be searched too.
    // The mode reaches the shell unquoted and must be a single plain word.
    const std::string command = std::string(RUNTIME_PROBE) + " " + mode + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return {-1, {}};
    }
    std::string output;
    char buffer[256];
    // A line longer than 255 bytes arrives in several pieces, which the appending joins again.
    while (fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    const int status = pclose(pipe);
    // A process ended by a signal has no exit code; -1 cannot be confused with a real one, which
    // lies in 0 to 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(RuntimeProcess, ExitCodesAndOrderOfARealProgram) {
    const ProcessResult ok = RunProbe("ok");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "init first\ninit second\nentry\nfin second\nfin first\n");

    const ProcessResult entry = RunProbe("entry-throws");
    EXPECT_EQ(entry.exitCode, 1);
    EXPECT_NE(entry.output.find("std::runtime_error: the entry block failed"), std::string::npos)
        << entry.output;
    EXPECT_NE(entry.output.find("fin second\nfin first\n"), std::string::npos) << entry.output;

    const ProcessResult init = RunProbe("init-throws");
    EXPECT_EQ(init.exitCode, 1);
    // The search covers the exception report as well, so the probe's message for this mode must
    // not contain the word "entry".
    EXPECT_EQ(init.output.find("entry"), std::string::npos) << "the entry block never runs";
    EXPECT_NE(init.output.find("init second\n"), std::string::npos);
    EXPECT_NE(init.output.find("fin second\nfin first\n"), std::string::npos) << init.output;

    const ProcessResult odd = RunProbe("entry-throws-int");
    EXPECT_EQ(odd.exitCode, 1);
    EXPECT_NE(odd.output.find("Exception int"), std::string::npos) << odd.output;
}

} // namespace
