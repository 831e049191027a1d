// probe-console [IEEE=nn] [COMM=n] [--record FILE] [--mqtt URL ...]: reads its command line and
// environment once (ProgramOptions), then runs the console's assembly, which builds the outputs
// the options ask for.
#include "ConsoleAssembly.h"
#include "ConsoleUsage.h"
#include "EndOnSignals.h"
#include "PlatformSettings.h"
#include "ProgramEnvironment.h"
#include "ProgramOptions.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    // Read before QApplication takes its own options out of the line, and before a display is
    // needed: no Qt option can take a value of ours, and --help needs no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    probe::ProgramOptions options = probe::ReadProgramOptions(probe::Program::Console, arguments,
                                                              probe::TakeStartEnvironment());
    switch (options.info) {
    case probe::InfoRequest::Help:
        std::fputs(qPrintable(probe::ConsoleUsage()), stdout);
        return 0;
    case probe::InfoRequest::Version:
        std::puts("probe-console " PROBE_VERSION);
        return 0;
    case probe::InfoRequest::Run:
        break;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "probe-console: %s\n%s", qPrintable(options.error),
                     qPrintable(probe::ConsoleUsage()));
        return 2;
    }

    probe::UseConsolePlatformSettings();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    probe::ConsoleParts parts;
    parts.portMap = options.portMap;
    parts.scratchFile = probe::ScratchFileInWorkingDirectory();
    const QString portText = options.portText();
    parts.options = std::move(options);
    probe::ConsoleAssembly console(std::move(parts));
    // From here a SIGTERM or SIGHUP ends the console as Exit does.
    probe::EndOnSignals endOnSignals([&console] { console.console().CmdExitClick(); });
    console.Load(portText);
    console.Show();
    return app.exec();
}
