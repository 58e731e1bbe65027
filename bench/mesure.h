#pragma once

// The clocks and the statistics of the benchmarks, so that every process of
// a measurement reads the same clock and every figure is reduced alike.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

// CLOCK_MONOTONIC with libstdc++ on Linux: comparable across processes.
inline long long maintenant_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double maintenant_us()
{
    return maintenant_ns() / 1e3;
}

// CPU time of this process, all its threads, user and system.
inline double cpu_us()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

inline double mediane(std::vector<double> valeurs)
{
    if (valeurs.empty())
        return 0;
    std::sort(valeurs.begin(), valeurs.end());
    const size_t milieu = valeurs.size() / 2;
    return valeurs.size() % 2 ? valeurs[milieu] : (valeurs[milieu - 1] + valeurs[milieu]) / 2;
}

// The resident memory of this process, in KiB (-1 when unknown).
inline long rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string cle;
    while (status >> cle) {
        if (cle == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}
