#pragma once

#include <exception>
#include <functional>
#include <span>
#include <string_view>

namespace sys {

// One entry of the program's module table. Either step may be absent.
struct TModule {
    std::string_view Name;
    void (*Initialization)() = nullptr;
    void (*Finalization)() = nullptr;
};

// Starts and stops the modules of one module table, in table order and in reverse.
// A module counts as initialised from the moment its initialisation is entered, so a
// module whose initialisation raised is still finalised.
class TRuntime {
public:
    explicit TRuntime(std::span<const TModule> modules);
    ~TRuntime();
    TRuntime(const TRuntime&) = delete;
    TRuntime& operator=(const TRuntime&) = delete;

    // Runs every initialisation in order. When one raises, start-up stops and the
    // exception propagates; the modules entered so far are then still to be finalised.
    void Initialize();

    // Runs the finalisations of the entered modules in reverse order, once. An exception
    // from one finalisation is reported and the others still run; returns false then.
    bool Finalize();

    // How many modules have been entered (initialised or being initialised).
    std::size_t InitializedCount() const { return entered_; }

private:
    std::span<const TModule> modules_;
    std::size_t entered_ = 0;
};

// Where the runtime's top-level handler reports an exception. Standard error by default;
// the application object installs its error box while it exists.
using TExceptionReporter = std::function<void(const std::exception_ptr&)>;
void SetExceptionReporter(TExceptionReporter reporter);
void ReportException(const std::exception_ptr& error);

// Runs a whole program: initialises the module table, runs the entry block, finalises in
// reverse. Returns the exit code: 0 after a normal end, 1 when an initialisation, the
// entry block or a finalisation raised (the exception reported first).
int RunProgram(std::span<const TModule> modules, const std::function<void()>& entryBlock);

} // namespace sys
