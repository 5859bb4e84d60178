#pragma once

// The process's processor time, which the run-overhead programs print beside the wall
// clock: unlike the wall clock, it does not grow with the load.

#include <ctime>

namespace bench {

inline double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace bench
