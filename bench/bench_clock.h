// Wall-clock time for the benchmarks, from the performance counter.
#pragma once

#include <windows.h>

namespace bench {

class Stopwatch {
public:
    Stopwatch() { QueryPerformanceCounter(&m_start); }
    double Seconds() const
    {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) / frequency.QuadPart;
    }

private:
    LARGE_INTEGER m_start;
};

}  // namespace bench
