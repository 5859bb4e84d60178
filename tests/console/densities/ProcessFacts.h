#pragma once

// What a child process can see of how it was started: its arguments and environment, its
// open descriptors and standard input, each signal's disposition and the blocked signals.
// Both kinds of child write it, a started program and a fork, so a test compares them.

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

inline void WriteProcessFacts(std::ostream& out, const std::vector<std::string>& arguments) {
    out << "arguments";
    for (const std::string& argument : arguments) {
        out << ' ' << argument;
    }
    out << '\n';
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::sort(environment.begin(), environment.end());
    for (const std::string& entry : environment) {
        out << "environment " << entry << '\n';
    }
    std::vector<int> descriptors;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd != ::dirfd(folder)) {
                descriptors.push_back(fd);
            }
        }
        ::closedir(folder);
    }
    std::sort(descriptors.begin(), descriptors.end());
    out << "descriptors";
    for (const int fd : descriptors) {
        out << ' ' << fd;
    }
    out << '\n';
    char input[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/fd/0", input, sizeof input - 1);
    out << "input " << std::string(input, length > 0 ? static_cast<std::size_t>(length) : 0)
        << '\n';
    for (int signal = 1; signal < 32; ++signal) {
        struct sigaction now {};
        if (signal != SIGKILL && signal != SIGSTOP && ::sigaction(signal, nullptr, &now) == 0) {
            out << "signal " << signal << ' '
                << (now.sa_handler == SIG_DFL   ? "default"
                    : now.sa_handler == SIG_IGN ? "ignored"
                                                : "caught")
                << '\n';
        }
    }
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    out << "blocked";
    for (int signal = 1; signal < 32; ++signal) {
        if (sigismember(&blocked, signal) == 1) {
            out << ' ' << signal;
        }
    }
    out << '\n';
}
