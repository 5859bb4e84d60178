// A stand-in for the console program as a child of a run at several densities: it speaks
// the event report for three tests and misbehaves on request, per density, so that the
// parent's handling of crashes, hangs, time-outs and broken reports can be shown.
//
// FAKE_CHILD="96=crash,120=hang" chooses the behaviour of each density (default: pass):
// pass, fail, crash (SIGSEGV during TFake.TestB), hang (during TFake.TestB, until killed),
// malformed (an event out of order), usage (one sentence, exit 2), early (exit 3 before the
// report), chatter (a long standard error, then pass), slow (TFake.TestB takes 300 ms),
// wait (TFake.TestB waits until FAKE_CHILD_WAIT other children have ended, as their files
// in FAKE_CHILD_PIDS say, then passes), detach (starts a process that keeps its streams open
// until the file FILE.release exists, writes that process's id to the file FILE that
// FAKE_CHILD_DETACHED names, then passes; the process writes FILE.ended as it ends).
// FAKE_CHILD_PIDS names a folder where each child leaves a file named after its process id
// holding its density, its start on the monotonic clock in nanoseconds, and then its end on
// that clock, or "hanging" once it hangs.
// FAKE_CHILD_SIGNALS names a folder where each child leaves a file named after its density
// holding the SigIgn line of its /proc/self/status: the signals it ignores.
// FAKE_CHILD_FACTS set: it only writes how it was started (ProcessFacts.h) and exits with 3.
//
// What waits for something (wait, hang, detach) gives up after a minute, so that a parent
// that never ends it leaves no process behind and fails its test rather than hanging it.

#include "ProcessFacts.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto GiveUp = std::chrono::minutes(1);

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NoteEnd() {
    if (const char* pids = std::getenv("FAKE_CHILD_PIDS")) {
        std::ofstream(std::string(pids) + "/" + std::to_string(::getpid()), std::ios::app)
            << Now() << '\n';
    }
}

void NoteHanging() {
    if (const char* pids = std::getenv("FAKE_CHILD_PIDS")) {
        std::ofstream(std::string(pids) + "/" + std::to_string(::getpid()), std::ios::app)
            << "hanging" << std::endl;
    }
}

// Waits until `done` holds, looking every 10 ms; false when it gave up.
bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + GiveUp;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        ::usleep(10000);
    }
    return true;
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// How many other children's files in FAKE_CHILD_PIDS have their end.
int OthersEnded() {
    const char* pids = std::getenv("FAKE_CHILD_PIDS");
    DIR* folder = pids ? ::opendir(pids) : nullptr;
    if (folder == nullptr) {
        return 0;
    }
    int ended = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == std::to_string(::getpid())) {
            continue;
        }
        std::ifstream file(std::string(pids) + "/" + name);
        const std::string text{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        std::size_t lines = 0;
        for (const char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
        ended += lines >= 3 && text.find("hanging") == std::string::npos ? 1 : 0;
    }
    ::closedir(folder);
    return ended;
}

void NoteSignals(const std::string& density) {
    const char* folder = std::getenv("FAKE_CHILD_SIGNALS");
    if (folder == nullptr) {
        return;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigIgn:")) {
            std::ofstream(std::string(folder) + "/" + density) << line << '\n';
        }
    }
}

std::string Behaviour(const std::string& density) {
    const char* table = std::getenv("FAKE_CHILD");
    const std::string text = table ? table : "";
    const std::string key = density + "=";
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        if (item.starts_with(key)) {
            return item.substr(key.size());
        }
        start = end + 1;
    }
    return "pass";
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("FAKE_CHILD_FACTS")) {
        WriteProcessFacts(std::cout, std::vector<std::string>(argv + 1, argv + argc));
        return 3;
    }
    std::string density = "0";
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--density=")) {
            density = std::string(argument.substr(10));
        } else if (argument == "--list") {
            list = true;
        }
    }
    if (const char* pids = std::getenv("FAKE_CHILD_PIDS")) {
        std::ofstream(std::string(pids) + "/" + std::to_string(::getpid())) << density << '\n'
                                                                            << Now() << '\n';
    }
    NoteSignals(density);
    const std::string behaviour = list ? "pass" : Behaviour(density);
    if (behaviour == "usage") {
        std::cerr << "The fake child cannot start here.\n";
        return 2;
    }
    if (behaviour == "early") {
        std::cerr << "gone before the report\n";
        return 3;
    }
    std::cout << "TestProgramConsole events 1\nroot\tfake\n";
    for (const char* test : {"TestA", "TestB", "TestC"}) {
        std::cout << "plan\tTFake\t" << test << '\n';
    }
    if (list) {
        std::cout << "listed\n";
        return 0;
    }
    if (behaviour == "detach") {
        std::cout.flush();
        const pid_t detached = ::fork();
        if (detached == 0) {
            // Holding the parent's end of our standard output and error meanwhile.
            if (const char* file = std::getenv("FAKE_CHILD_DETACHED")) {
                WaitUntil([&] { return Exists(std::string(file) + ".release"); });
                std::ofstream(std::string(file) + ".ended") << "ended\n";
            }
            ::_exit(0);
        }
        if (const char* file = std::getenv("FAKE_CHILD_DETACHED")) {
            std::ofstream(file) << detached << '\n';
        }
    }
    if (behaviour == "chatter") {
        std::cerr << std::string(200000, 'x') << '\n';
    }
    for (const char* test : {"TestA", "TestB", "TestC"}) {
        std::cout << "start\t" << (behaviour == "malformed" ? "TestZ" : test) << std::endl;
        if (std::string_view(test) == "TestB") {
            if (behaviour == "crash") {
                std::signal(SIGSEGV, SIG_DFL); // not a sanitizer's report: a plain crash
                std::raise(SIGSEGV);
            } else if (behaviour == "hang") {
                NoteHanging();
                ::sleep(static_cast<unsigned>(std::chrono::seconds(GiveUp).count()));
            } else if (behaviour == "wait") {
                const char* others = std::getenv("FAKE_CHILD_WAIT");
                const int count = others ? std::atoi(others) : 0;
                if (!WaitUntil([&] { return OthersEnded() >= count; })) {
                    std::cerr << "the others did not end\n";
                    return 3;
                }
            } else if (behaviour == "slow") {
                ::usleep(300000);
            } else if (behaviour == "fail") {
                std::cout << "failure\tTestFramework::ETestFailure\tfake.cpp\t7\tB at " << density
                          << "\\tfailed\n";
            }
        }
        std::cout << "end\t1500000" << std::endl;
    }
    std::cout << "done\n";
    NoteEnd();
    return behaviour == "fail" ? 1 : 0;
}
