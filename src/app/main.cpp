// vexor: the Vexor Utility window.

#include "application.h"

#include "platform/ipv4.h"
#include "platform/wire_text.h"

#include "sim/fleet.h"
#include "sim/simulator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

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
    std::string charset;
};

bool IsIpv4Text(const QString& text) {
    return vexor::Ipv4::Parse(text.toStdString()).has_value();
}

// The window's options. One parser is built for the first look at the command line, before
// any application object exists, and another for the real parse once QApplication has taken
// out its own options (-platform, -style...).
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Play a simulated fleet of recorders on 127.0.0.1 inside the program; "
                                           "nothing leaves the machine.")};
    QCommandLineOption interfaceOption{
        QStringLiteral("interface"),
        QStringLiteral("Search through this local IPv4 address only (repeatable). Default: every IPv4 interface "
                       "that is up and can broadcast."),
        QStringLiteral("ADDR")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("UDP port of the devices (default 62976)."),
                            QStringLiteral("N")};
    QCommandLineOption target{QStringLiteral("target"),
                              QStringLiteral("Address the probes and requests go to (default 255.255.255.255)."),
                              QStringLiteral("ADDR")};
    QCommandLineOption charset{QStringLiteral("charset"),
                               QStringLiteral("Character set of the recorders' names and of the login on the wire, "
                                              "as vexor-cli --charset (default: Charset in the settings file, else "
                                              "UTF-8)."),
                               QStringLiteral("NAME")};

    Options() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        parser.setApplicationDescription(
            QStringLiteral("Finds the network video recorders on the local network, changes their LAN settings and "
                           "opens their web pages."));
        parser.addOptions({demo, interfaceOption, port, target, charset});
    }
};

// Exits with status 2 on a value that is not one.
CommandLine ReadValues(const Options& options) {
    const QCommandLineParser& parser = options.parser;
    CommandLine line;
    line.demo = parser.isSet(options.demo);
    for (const QString& address : parser.values(options.interfaceOption)) {
        if (!IsIpv4Text(address)) {
            std::fprintf(stderr, "vexor: --interface needs an IPv4 address, not \"%s\"\n", qPrintable(address));
            std::exit(2);
        }
        line.interfaces.push_back(address.toStdString());
    }
    if (parser.isSet(options.port)) {
        bool ok = false;
        line.port = parser.value(options.port).toInt(&ok);
        if (!ok || line.port < 1 || line.port > 65535) {
            std::fprintf(stderr, "vexor: --port needs a number from 1 to 65535\n");
            std::exit(2);
        }
    }
    if (parser.isSet(options.target)) {
        if (!IsIpv4Text(parser.value(options.target))) {
            std::fprintf(stderr, "vexor: --target needs an IPv4 address\n");
            std::exit(2);
        }
        line.target = parser.value(options.target).toStdString();
    }
    if (parser.isSet(options.charset)) {
        line.charset = parser.value(options.charset).toStdString();
        if (!vexor::IsKnownCharset(line.charset)) {
            std::fprintf(stderr, "vexor: unknown --charset \"%s\"\n", qPrintable(parser.value(options.charset)));
            std::exit(2);
        }
    }
    return line;
}

// QApplication ends the program when it cannot open a display, which would leave --help,
// --version and a mistyped value unanswered on a server or in a build. They are answered here,
// before it exists. Qt's own window options are unknown to this parse; a command line with one
// of them goes on to the full parse, which knows them.
void AnswerWithoutDisplay(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    Options options;
    const bool parsed = options.parser.parse(arguments);
    if (options.parser.isSet(QStringLiteral("help-all"))) {
        // Only a QApplication knows its options. The offscreen platform needs no display, and
        // the full parse ends the program before any window exists.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    if (options.parser.isSet(options.version)) {
        // The bare number, as vexor-cli and vexor-sim print it, so that a script that compares the
        // installed programs reads one version from all of them.
        std::printf("%s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }
    if (options.parser.isSet(options.help)) {
        // The usage line names the program from the arguments of an application object.
        int coreArgc = argc;
        const QCoreApplication core(coreArgc, argv);
        options.parser.showHelp(0);
    }
    if (parsed) {
        ReadValues(options);
    }
}

// Exits through QCommandLineParser on --help-all and on an unknown option.
CommandLine ParseCommandLine(const QCoreApplication& app) {
    Options options;
    options.parser.process(app);
    return ReadValues(options);
}

}  // namespace

int main(int argc, char** argv) {
    vexor::Application::SetIdentity();
    AnswerWithoutDisplay(argc, argv);
    vexor::Application app(argc, argv);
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
        app.clientOptions.target = vexor::Ipv4::Parse(line.target).value_or(app.clientOptions.target);
    }
    // Recorders sold in one country all write their names in its 8-bit character set, so the
    // choice is kept in the settings file; the option is for the odd site.
    std::string charset = line.charset;
    if (charset.empty()) {
        const QSettings settings;
        charset = settings.value(QStringLiteral("Charset")).toString().toStdString();
        if (!charset.empty() && !vexor::IsKnownCharset(charset)) {
            std::fprintf(stderr, "vexor: the Charset \"%s\" of %s is unknown; names are read as UTF-8\n",
                         charset.c_str(), qPrintable(settings.fileName()));
            charset.clear();
        }
    }
    if (!charset.empty()) {
        app.searchOptions.charset = charset;
        app.clientOptions.charset = charset;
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
        app.clientOptions.target = vexor::Ipv4::Parse(kLoopback).value_or(app.clientOptions.target);
        app.clientOptions.port = simulator->Port();
    }

    app.RunMainWindow();
    if (simulator) {
        simulator->Stop();
    }
    return 0;
}
