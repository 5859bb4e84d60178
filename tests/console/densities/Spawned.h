#pragma once

// A program started as a shell starts one, for the tests that look at how it ends: its
// standard output on a pipe, its end read with waitpid (WIFSIGNALED, WTERMSIG), and some
// signals ignored from its start, as nohup or a script's job in the background leaves them.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TSpawned {
public:
    // `environment` holds "NAME=value" entries.
    TSpawned(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::vector<int>& ignored = {}) {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        output_ = output[0];
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envp = environment;
        std::vector<char*> argvPointers, envpPointers;
        for (std::string& argument : argv) {
            argvPointers.push_back(argument.data());
        }
        for (std::string& entry : envp) {
            envpPointers.push_back(entry.data());
        }
        argvPointers.push_back(nullptr);
        envpPointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // A signal ignored here is ignored in the program from its start: exec keeps it so.
        std::vector<std::pair<int, struct sigaction>> old;
        for (const int signal : ignored) {
            struct sigaction ignore {
            }, before{};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(signal, &ignore, &before);
            old.emplace_back(signal, before);
        }
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                                          argvPointers.data(), envpPointers.data());
        for (const auto& [signal, before] : old) {
            ::sigaction(signal, &before, nullptr);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program;
            pid_ = -1;
        }
    }
    ~TSpawned() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    TSpawned(const TSpawned&) = delete;
    TSpawned& operator=(const TSpawned&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const { ::kill(pid_, signal); }

    // Reads standard output until `line` is among what came, or the output ends; true when
    // it came.
    bool ReadUntil(const std::string& line) {
        while (output_ >= 0 && output.find(line) == std::string::npos) {
            if (!ReadSome()) {
                break;
            }
        }
        return output.find(line) != std::string::npos;
    }
    // Whether it has ended, without waiting.
    bool Ended() {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_ || pid_ <= 0;
    }
    // Reads standard output to its end and waits for the program to end: waitpid's status.
    int Wait() {
        while (ReadSome()) {
        }
        while (!ended_ && pid_ > 0) {
            if (::waitpid(pid_, &status_, 0) == pid_) {
                ended_ = true;
            } else if (errno != EINTR) {
                break;
            }
        }
        return status_;
    }

    std::string output;

private:
    bool ReadSome() {
        if (output_ < 0) {
            return false;
        }
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(output_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (count <= 0) {
            ::close(output_);
            output_ = -1;
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    bool ended_ = false;
    int status_ = 0;
};
