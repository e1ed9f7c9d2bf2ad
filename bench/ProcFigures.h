#pragma once
// What /proc says of a running program: its CPU time so far and its memory now.
#include <sys/types.h>

#include <optional>
#include <string>

namespace ctflash::bench {

// utime + stime in clock ticks (sysconf(_SC_CLK_TCK) a second); -1 when unreadable.
double CpuTicks(pid_t pid);

// Time on a CPU so far, summed over its threads (their schedstat), in nanoseconds: finer than
// the clock ticks of CpuTicks, for a program that hardly runs. None when unreadable.
std::optional<double> OnCpuNs(pid_t pid);

// A "KEY: N kB" line of /proc/PID/status (VmRSS, VmHWM), in KiB.
std::optional<long> StatusKiB(pid_t pid, const std::string& key);

}  // namespace ctflash::bench
