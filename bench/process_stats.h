#pragma once

#include <chrono>
#include <vector>

namespace vexor::bench {

// Peak resident set of this process in KiB (VmHWM), or -1 when unreadable.
long PeakResidentKib();

// Threads of this process now, or -1.
int ThreadCount();

// The IPv4 UDP counters of this network namespace (/proc/net/snmp); -1 when unreadable.
// They count every socket of the machine, not only ours.
struct UdpCounters {
    long long inDatagrams = -1;
    long long inErrors = -1;
    long long rcvbufErrors = -1;
};
UdpCounters ReadUdpCounters();

// User and system time of every thread of this process so far, with its context switches.
struct CpuUse {
    std::chrono::microseconds user{0};
    std::chrono::microseconds system{0};
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
};
CpuUse ProcessCpuUse();

struct Summary {
    double median = 0;
    double p95 = 0;
    double max = 0;
};
// Nearest-rank percentiles; all zero for no values.
Summary Summarize(std::vector<double> values);

double Milliseconds(std::chrono::steady_clock::duration d);

}  // namespace vexor::bench
