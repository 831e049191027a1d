// probe-console [IEEE=nn] [COMM=n] [--record FILE] [--mqtt URL ...]: reads where it was started
// (the port devices named in the environment, the scratch file in the current directory, the
// broker's password) and runs the console's assembly with the outputs the command line asks for.
#include "ConsoleAssembly.h"
#include "ConsoleCommandLine.h"
#include "ConsoleOutputs.h"
#include "EventLoop.h"
#include "ProgramEnvironment.h"

#include <QApplication>
#include <QStringList>
#include <QSysInfo>

#include <cstdio>

int main(int argc, char** argv) {
    probe::UseQtEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    // The arguments after the program's name, less those Qt took.
    const probe::ConsoleCommandLine line = probe::ReadConsoleCommandLine(
        QApplication::arguments().mid(1), QSysInfo::machineHostName());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "probe-console: %s\n%s\n", qPrintable(line.error),
                     qPrintable(probe::ConsoleUsage()));
        return 2;
    }

    probe::ConsoleParts parts;
    parts.portMap = probe::PortMapFromEnvironment();
    parts.scratchFile = probe::ScratchFileInWorkingDirectory();
    probe::ConsoleAssembly console(std::move(parts));
    console.Load(line.portOptions);
    // Declared after the console: the outputs go first, while their notices still have a window.
    probe::ConsoleOutputs outputs(
        console, line, line.mqtt ? qgetenv("PROBE_CONSOLE_MQTT_PASSWORD") : QByteArray());
    console.Show();
    return app.exec();
}
