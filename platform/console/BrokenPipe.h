#pragma once

// While a run runs, a reader of its output that goes away (`| head -1`) ends the printing,
// not the run: SIGPIPE is ignored, the writes fail from then on, and the reports are still
// written. The disposition the process had comes back afterwards.

#include <csignal>

namespace TextTestRunner {

class TBrokenPipeIgnored {
public:
    TBrokenPipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &old_);
    }
    ~TBrokenPipeIgnored() { ::sigaction(SIGPIPE, &old_, nullptr); }
    TBrokenPipeIgnored(const TBrokenPipeIgnored&) = delete;
    TBrokenPipeIgnored& operator=(const TBrokenPipeIgnored&) = delete;

private:
    struct sigaction old_ {};
};

} // namespace TextTestRunner
