#pragma once
// The process's processor time in milliseconds: on a shared machine the wall clock counts the others' work.
#include <ctime>

namespace kvbench {

struct TCpuClock {
    double from = Now();
    static double Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    double elapsed() const { return Now() - from; }
    double restart()
    {
        const double now = Now(), was = now - from;
        from = now;
        return was;
    }
};

} // namespace kvbench
