/*
 * Builds signal sets and swaps the calling thread's mask; the constructor saves the old mask,
 * which Restore puts back.
 */
#include "platform/system/SignalMask.h"

#include <pthread.h>

namespace sys {

sigset_t SignalSet(std::initializer_list<int> numbers) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : numbers) {
        sigaddset(&set, signal);
    }
    return set;
}

sigset_t AllSignals() {
    sigset_t set;
    sigfillset(&set);
    return set;
}

TSignalMask::TSignalMask(int how, const sigset_t& set) {
    ::pthread_sigmask(how, &set, &previous_);
}

void TSignalMask::Restore() {
    if (changed_) {
        // Cleared first, so the destructor's call after an explicit Restore changes nothing.
        changed_ = false;
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
}

} // namespace sys
