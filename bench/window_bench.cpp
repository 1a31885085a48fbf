// The window facing a large fleet: time from the end of a search (the searcher reports
// Done) to a filled device list, the longest stall of the UI thread meanwhile, and the
// memory of the running window, and the CPU the shown window uses while idle after the fill.
// Then the live rows: from the moment each reply is handed to the socket (the fleet answering
// within --spread-ms) to its row in the list's model, which the view paints in the same turn of
// the event loop. Loopback only: the fleet is simulated in process.
//   vexor_window_bench [--devices N] [--repeat R] [--spread-ms MS]
#include "models/device_table_model.h"
#include "sim/fleet.h"
#include "paced_sender.h"
#include "process_stats.h"
#include "reply_fleet.h"
#include "sim/simulator.h"
#include "window/main_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using vexor::bench::Milliseconds;

struct Run {
    double doneToList = -1;   // ms from Done to the rows being in the list
    double longestStall = 0;  // ms, the longest gap between 1 ms UI ticks
    int rows = 0;
    double idleCpu = -1;  // ms of process CPU time (user + system) over the idle period
};

constexpr int kIdleMs = 5000;

// The window searches and sends on loopback only, to the fleet's port.
vexor::SearchOptions LoopbackSearch(std::uint16_t port) {
    vexor::SearchOptions search;
    search.port = port;
    search.target = "127.0.0.1";
    search.interfaces = std::vector<std::string>{"127.0.0.1"};
    return search;
}

vexor::ClientOptions LoopbackClient(std::uint16_t port) {
    vexor::ClientOptions client;
    client.port = port;
    client.target = vexor::Ipv4::FromBytes({127, 0, 0, 1});
    return client;
}

Run MeasureOne(int devices) {
    vexor::sim::SimOptions simOptions;
    simOptions.log = false;
    vexor::sim::Simulator simulator(vexor::sim::GenerateFleet(devices), simOptions);
    if (!simulator.Start()) {
        std::fprintf(stderr, "window_bench: the simulator did not start\n");
        std::exit(1);
    }
    vexor::MainWindow dialog(LoopbackSearch(simulator.Port()), LoopbackClient(simulator.Port()));
    const QAbstractItemModel* list = dialog.findChild<QTableView*>(QStringLiteral("deviceList"))->model();
    Run run;
    std::optional<std::chrono::steady_clock::time_point> done;
    auto last = std::chrono::steady_clock::now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (done) run.longestStall = std::max(run.longestStall, Milliseconds(now - last));
        last = now;
        if (!done && dialog.CurrentSearch() == vexor::Done) done = now;
        if (done && run.doneToList < 0 && list->rowCount() > 0 && !dialog.IsBusy()) {
            run.doneToList = Milliseconds(now - *done);
            run.rows = list->rowCount();
            // The tick would wake the loop a thousand times a second and so measure itself.
            tick.stop();
            QTimer::singleShot(200, &dialog, [&] {
                const vexor::bench::CpuUse before = vexor::bench::ProcessCpuUse();
                QTimer::singleShot(kIdleMs, &dialog, [&, before] {
                    const vexor::bench::CpuUse after = vexor::bench::ProcessCpuUse();
                    run.idleCpu = Milliseconds((after.user - before.user) + (after.system - before.system));
                    QCoreApplication::quit();
                });
            });
        }
    });
    tick.start(1);
    QTimer::singleShot(15000 + kIdleMs, &dialog, [] { QCoreApplication::quit(); });
    dialog.show();
    QCoreApplication::exec();
    dialog.reject();
    return run;
}

// Each row stamped as the list's model takes it in, matched to its reply's send time.
vexor::bench::LatencyRun MeasureLive(const vexor::bench::ReplyFleet& fleet, std::chrono::microseconds spread) {
    vexor::bench::LatencyRun run;
    vexor::bench::PacedSender sender(fleet.replies, spread);
    if (!sender.Start()) return run;
    vexor::MainWindow dialog(LoopbackSearch(sender.Port()), LoopbackClient(sender.Port()));
    const auto* shown = qobject_cast<const QSortFilterProxyModel*>(
        dialog.findChild<QTableView*>(QStringLiteral("deviceList"))->model());
    const auto* rows = qobject_cast<const vexor::DeviceTableModel*>(shown->sourceModel());
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> seen;
    seen.reserve(fleet.replies.size());
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        const auto now = std::chrono::steady_clock::now();
        for (int i = first; i <= last; ++i) seen.emplace_back(rows->Row(i).mac, now);
    });
    bool searched = false;
    QObject::connect(&dialog, &vexor::MainWindow::SearchFinished, [&] {
        searched = true;
        QCoreApplication::quit();
    });
    QTimer::singleShot(15000, &dialog, [] { QCoreApplication::quit(); });
    dialog.show();
    QCoreApplication::exec();
    dialog.reject();
    if (!sender.WaitFinished(std::chrono::seconds(1))) return run;
    const auto sent = sender.SendTimes();
    for (const auto& [mac, at] : seen) vexor::bench::AddLatency(run, fleet, sent, mac, at);
    run.ok = searched && seen.size() == fleet.replies.size();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int devices = 2000;
    int repeat = 3;
    int spreadMs = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--devices") == 0) devices = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--spread-ms") == 0) spreadMs = std::atoi(argv[i + 1]);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("devices  run  rows  done->list ms  longest UI stall ms\n");
    for (int r = 0; r < repeat; ++r) {
        const Run run = MeasureOne(devices);
        std::printf("%7d  %3d  %4d  %13.1f  %19.1f\n", devices, r + 1, run.rows, run.doneToList, run.longestStall);
        std::printf("idle CPU in %d s: %.1f ms\n", kIdleMs / 1000, run.idleCpu);
    }
    std::printf("peak memory of the window process (VmHWM, simulator included): %.1f MiB\n",
                static_cast<double>(vexor::bench::PeakResidentKib()) / 1024.0);

    const vexor::bench::ReplyFleet fleet = vexor::bench::MakeReplyFleet(devices);
    std::vector<vexor::bench::LatencyRun> live;
    for (int r = 0; r < repeat; ++r) {
        live.push_back(MeasureLive(fleet, std::chrono::milliseconds(spreadMs)));
    }
    std::printf("\n%d recorders answering within %d ms on loopback, %d run%s; latencies of all runs together\n",
                devices, spreadMs, repeat, repeat == 1 ? "" : "s");
    vexor::bench::PrintLatencyHeader();
    vexor::bench::PrintLatencyRow("the window lists it (row in the model)", live, fleet.replies.size());
    std::vector<double> all;
    bool complete = true;
    for (const auto& run : live) {
        all.insert(all.end(), run.latencies.begin(), run.latencies.end());
        complete = complete && run.ok;
    }
    const bool met = complete && vexor::bench::Summarize(all).median < 50.0;
    std::printf("goal (every recorder listed, median under 50 ms): %s\n", met ? "met" : "NOT met");
    return complete ? 0 : 1;
}
