#pragma once

// Runs a cleanup when a scope ends, however it ends: the one "finally" of the program.
// While an exception is already leaving the scope, an exception from the cleanup is
// dropped so that the first one goes on (two at once would end the process).

#include <exception>
#include <utility>

namespace sys {

template <class Cleanup> class TScopeGuard {
public:
    explicit TScopeGuard(Cleanup cleanup)
        : cleanup_(std::move(cleanup))
        , exceptionsAtStart_(std::uncaught_exceptions()) {}
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;

    ~TScopeGuard() noexcept(false) {
        if (std::uncaught_exceptions() == exceptionsAtStart_) {
            cleanup_();
            return;
        }
        try {
            cleanup_();
        } catch (...) {
            // the exception already leaving the scope is the one to report
        }
    }

private:
    Cleanup cleanup_;
    int exceptionsAtStart_;
};

} // namespace sys
