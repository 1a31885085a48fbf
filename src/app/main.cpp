// vexor: the Vexor Utility window.

#include "vexor_app.h"

#include "fleet.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kLoopback[] = "127.0.0.1";

struct CommandLine {
    bool demo = false;
    std::vector<std::string> interfaces;
    int port = 0;
    std::string target;
};

// Four decimal numbers from 0 to 255, joined by dots.
bool IsIpv4Text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value < 0 || value > 255 || part.startsWith(u'+')) {
            return false;
        }
    }
    return true;
}

// Exits through QCommandLineParser on --help, --version and errors.
CommandLine ParseCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the network video recorders on the local network, changes their LAN settings and "
                       "opens their web pages."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Play a simulated fleet of recorders on 127.0.0.1 inside the program; nothing "
                       "leaves the machine."));
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("Search through this local IPv4 address only (repeatable). Default: every "
                       "IPv4 interface that is up and can broadcast."),
        QStringLiteral("ADDR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("UDP port of the devices (default 62976)."),
                                  QStringLiteral("N"));
    const QCommandLineOption target(QStringLiteral("target"),
                                    QStringLiteral("Address the probes and requests go to (default 255.255.255.255)."),
                                    QStringLiteral("ADDR"));
    parser.addOptions({demo, interfaceOption, port, target});
    parser.process(app);

    CommandLine line;
    line.demo = parser.isSet(demo);
    for (const QString& address : parser.values(interfaceOption)) {
        if (!IsIpv4Text(address)) {
            std::fprintf(stderr, "vexor: --interface needs an IPv4 address, not \"%s\"\n", qPrintable(address));
            std::exit(2);
        }
        line.interfaces.push_back(address.toStdString());
    }
    if (parser.isSet(port)) {
        bool ok = false;
        line.port = parser.value(port).toInt(&ok);
        if (!ok || line.port < 1 || line.port > 65535) {
            std::fprintf(stderr, "vexor: --port needs a number from 1 to 65535\n");
            std::exit(2);
        }
    }
    if (parser.isSet(target)) {
        if (!IsIpv4Text(parser.value(target))) {
            std::fprintf(stderr, "vexor: --target needs an IPv4 address\n");
            std::exit(2);
        }
        line.target = parser.value(target).toStdString();
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    vexor::CVexorApp app(argc, argv);
    const CommandLine line = ParseCommandLine(app);

    if (!line.interfaces.empty()) {
        app.searchOptions.interfaces = line.interfaces;
    }
    if (line.port != 0) {
        app.searchOptions.port = static_cast<std::uint16_t>(line.port);
        app.clientOptions.port = static_cast<std::uint16_t>(line.port);
    }
    if (!line.target.empty()) {
        app.searchOptions.target = line.target;
        app.clientOptions.target = line.target;
    }

    // The demo fleet answers on loopback only, and the window talks to nothing else.
    std::unique_ptr<vexor::sim::Simulator> simulator;
    if (line.demo) {
        vexor::sim::SimOptions options;
        options.bindAddress = kLoopback;
        options.port = 0;
        simulator = std::make_unique<vexor::sim::Simulator>(vexor::sim::DemoFleet(), options);
        if (!simulator->Start()) {
            std::fprintf(stderr, "vexor: the demo fleet could not start on %s\n", kLoopback);
            return 1;
        }
        app.searchOptions.interfaces = std::vector<std::string>{kLoopback};
        app.searchOptions.target = kLoopback;
        app.searchOptions.port = simulator->Port();
        app.clientOptions.target = kLoopback;
        app.clientOptions.port = simulator->Port();
    }

    app.InitInstance();
    if (simulator) {
        simulator->Stop();
    }
    return 0;
}
