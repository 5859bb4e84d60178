#pragma once

// The one way the program holds signals back: the calling thread's signal mask changed for
// a scope and put back as it was when the scope ends (or earlier, at Restore), whatever
// else changed it in between.

#include <csignal>
#include <initializer_list>

namespace sys {

// The set of the signals `numbers`; SignalSet({}) is the empty set.
sigset_t SignalSet(std::initializer_list<int> numbers);
// Every signal.
sigset_t AllSignals();

class TSignalMask {
public:
    // `how` as pthread_sigmask takes it: SIG_BLOCK and SIG_UNBLOCK add `set` to the
    // mask or take them out of it, SIG_SETMASK makes it `set`.
    TSignalMask(int how, const sigset_t& set);
    ~TSignalMask() { Restore(); }
    TSignalMask(const TSignalMask&) = delete;
    TSignalMask& operator=(const TSignalMask&) = delete;

    // The mask as it was before; once only, the destructor does nothing after it.
    void Restore();
    // The mask as it was before.
    const sigset_t& Previous() const { return previous_; }

private:
    sigset_t previous_{};
    bool changed_ = true;
};

} // namespace sys
