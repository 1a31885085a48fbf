/*
 * Reads this process's memory, threads and CPU time and the kernel's UDP counters, and condenses
 * measured values into median, 95th percentile and maximum. The readings are snapshots without
 * shared state, so a caller takes one before and one after the work and subtracts.
 */
#include "process_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace vexor::bench {

namespace {

// The key carries its colon so that a longer field name cannot match. From a line such as "VmHWM:
// 5120 kB" it takes 5120 and leaves the unit. A file that cannot be opened yields no line and so
// -1.
long StatusField(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        long value = -1;
        fields >> value;
        return value;
    }
    return -1;
}

std::chrono::microseconds ToMicroseconds(const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

}  // namespace

long PeakResidentKib() {
    return StatusField("VmHWM:");
}

int ThreadCount() {
    return static_cast<int>(StatusField("Threads:"));
}

UdpCounters ReadUdpCounters() {
    // Two "Udp:" lines: the names, then the values in the same order.
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0) continue;
        if (names.empty()) {
            names = line;
        } else {
            values = line;
            break;
        }
    }
    UdpCounters counters;
    std::istringstream nameFields(names), valueFields(values);
    std::string name, value;
    // Drops the "Udp:" label from both lines. After that, names and values advance together, so a
    // counter is found by its name whatever its column.
    nameFields >> name;
    valueFields >> value;
    while (nameFields >> name && valueFields >> value) {
        const long long number = std::stoll(value);
        if (name == "InDatagrams") counters.inDatagrams = number;
        if (name == "InErrors") counters.inErrors = number;
        if (name == "RcvbufErrors") counters.rcvbufErrors = number;
    }
    return counters;
}

CpuUse ProcessCpuUse() {
    // Zeroed first, so a failed call reads as no use at all.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    CpuUse use;
    use.user = ToMicroseconds(usage.ru_utime);
    use.system = ToMicroseconds(usage.ru_stime);
    use.voluntarySwitches = usage.ru_nvcsw;
    use.involuntarySwitches = usage.ru_nivcsw;
    return use;
}

Summary Summarize(std::vector<double> values) {
    Summary summary;
    if (values.empty()) return summary;
    std::sort(values.begin(), values.end());
    // Nearest rank: for 9 values p = 0.5 gives ceil(4.5) = 5, the fifth smallest, and p = 0.95
    // gives ceil(8.55) = 9, the largest. For 4 values the median is the second, not a mean of two.
    // The clamp keeps the index inside the vector.
    auto rank = [&](double p) {
        const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
        return values[std::clamp<std::size_t>(k, 1, values.size()) - 1];
    };
    summary.median = rank(0.5);
    summary.p95 = rank(0.95);
    summary.max = values.back();
    return summary;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace vexor::bench
