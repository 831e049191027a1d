// probe-console [IEEE=nn] [COMM=n]: reads where it was started (the port devices named in the
// environment, the scratch file in the current directory) and runs the console's assembly.
#include "ConsoleAssembly.h"
#include "ConsoleUsage.h"
#include "EventLoop.h"
#include "ProgramEnvironment.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before anything starts: no display is needed and no port is opened.
    switch (probe::ReadInfoRequest(argc, argv)) {
    case probe::InfoRequest::Help:
        std::fputs(probe::ConsoleUsage(), stdout);
        return 0;
    case probe::InfoRequest::Version:
        std::puts("probe-console " PROBE_VERSION);
        return 0;
    case probe::InfoRequest::Run:
        break;
    }

    probe::UseQtEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    probe::ConsoleParts parts;
    parts.portMap = probe::PortMapFromEnvironment();
    parts.scratchFile = probe::ScratchFileInWorkingDirectory();
    probe::ConsoleAssembly console(std::move(parts));

    // The command line as one text: the arguments after the program's name, less those Qt took.
    console.Load(QApplication::arguments().mid(1).join(QLatin1Char(' ')));
    console.Show();
    return app.exec();
}
