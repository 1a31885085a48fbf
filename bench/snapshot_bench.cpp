// The site record at the size of a large site: a snapshot of 5,000 recorders written as JSON,
// CSV and the HTML report, read back, and compared with one that differs in 100 recorders.
// Own work only (no search): the goal is under 100 ms each on one core.

#include "process_stats.h"
#include "workflow/site_report.h"
#include "workflow/site_snapshot.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vexor::bench {
namespace {

constexpr int kRecorders = 5000;
// The changed recorders are 50 apart, the last at index 99 * 50 = 4950, so kChanged * 50 must not
// exceed kRecorders.
constexpr int kChanged = 100;
// Odd, so the median is the middle run, the fifth of nine.
constexpr int kRuns = 9;
constexpr double kGoalMs = 100.0;

SiteSnapshot LargeSite() {
    SiteSnapshot site;
    site.takenAt = "2026-12-16T07:50:26.120Z";
    site.siteName = "Distribution centre";
    site.siteNote = "Racks A-F";
    site.host = "laptop";
    site.interfaces.push_back({"eth0", "10.0.0.2", "255.255.0.0", true, "", "", kRecorders});
    for (int i = 0; i < kRecorders; ++i) {
        char mac[18];
        // The index fills the last two bytes, which keeps MACs distinct up to 65,536 recorders:
        // 4999 becomes 13:87. The buffer holds 17 characters and the terminator.
        std::snprintf(mac, sizeof mac, "02:4e:7a:00:%02x:%02x", i / 256, i % 256);
        SnapshotRecorder r;
        r.mac = mac;
        r.name = "Camera hall " + std::to_string(i);
        r.nameHex = "43616d657261";
        r.model = "VXR-16";
        // 250 recorders to a third octet, with last octets from 1 to 250: index 4999 gets
        // 10.0.19.250.
        r.ip = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        r.netmask = "255.255.0.0";
        r.gateway = "10.0.0.1";
        r.mode = "static";
        r.webPort = 80;
        r.protocol = 3;
        r.interface = "10.0.0.2";
        r.listed = true;
        site.recorders.push_back(r);
    }
    for (int i = 0; i < 200; ++i) {
        JournalEntry entry;
        entry.at = "2026-12-16T07:51:00.000Z";
        // Entries come in pairs, a Sent and its Verified, that share run and recorder: 6 and 7
        // both belong to run3 and recorder 3. The 200 entries thus touch the first 100 recorders.
        entry.event = i % 2 == 0 ? JournalEvent::Sent : JournalEvent::Verified;
        entry.run = "run" + std::to_string(i / 2);
        entry.mac = site.recorders[static_cast<std::size_t>(i / 2)].mac;
        entry.name = site.recorders[static_cast<std::size_t>(i / 2)].name;
        entry.before = {"192.168.1.10", "255.255.255.0", "192.168.1.1", false};
        entry.after = {site.recorders[static_cast<std::size_t>(i / 2)].ip, "255.255.0.0", "10.0.0.1", false};
        site.changes.push_back(entry);
    }
    return site;
}

// The median of kRuns, in milliseconds of this process's CPU time.
double MedianMs(const std::function<void()>& work) {
    std::vector<double> runs;
    for (int k = 0; k < kRuns; ++k) {
        const CpuUse before = ProcessCpuUse();
        work();
        const CpuUse after = ProcessCpuUse();
        runs.push_back(static_cast<double>((after.user - before.user + after.system - before.system).count()) / 1000.0);
    }
    return Summarize(runs).median;
}

}  // namespace
}  // namespace vexor::bench

int main() {
    using namespace vexor;
    using namespace vexor::bench;
    const SiteSnapshot site = LargeSite();
    SiteSnapshot later = site;
    for (int i = 0; i < kChanged; ++i) later.recorders[static_cast<std::size_t>(i * 50)].ip = "10.9.0." + std::to_string(i + 1);

    std::string json, html, csv;
    std::size_t differences = 0;
    bool readBack = false;
    struct Row {
        const char* what;
        double ms;
    };
    // The initializers run from top to bottom, and reading needs the JSON that the first row
    // wrote, so that row must stay ahead of it.
    const Row rows[] = {
        {"write JSON", MedianMs([&] { json = SnapshotJson(site); })},
        {"write HTML report", MedianMs([&] { html = SnapshotHtml(site); })},
        {"write CSV", MedianMs([&] { csv = SnapshotCsv(site); })},
        {"read JSON", MedianMs([&] { readBack = ParseSnapshot(json).snapshot.has_value(); })},
        {"diff (100 changed)", MedianMs([&] { differences = DiffSnapshots(site, later).differences.size(); })},
    };
    std::printf("site record, %d recorders, 200 journal entries; CPU ms, median of %d (goal < %.0f ms)\n", kRecorders,
                kRuns, kGoalMs);
    for (const Row& row : rows) {
        std::printf("  %-20s %8.1f ms  %s\n", row.what, row.ms, row.ms < kGoalMs ? "ok" : "OVER");
    }
    std::printf("  sizes: JSON %zu KiB, HTML %zu KiB, CSV %zu KiB; read back %s; %zu differences\n", json.size() / 1024,
                html.size() / 1024, csv.size() / 1024, readBack ? "whole" : "FAILED", differences);
    // The exit code rests on the results, a snapshot read back and exactly 100 differences. A time
    // over the goal is printed as OVER but does not fail the run, as it depends on the machine.
    return readBack && differences == static_cast<std::size_t>(kChanged) ? 0 : 1;
}
