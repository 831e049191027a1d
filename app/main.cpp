// probe-console [IEEE=nn] [COMM=n] [--record FILE] [--mqtt URL ...]: reads where it was started
// (the port devices named in the environment, the scratch file in the current directory, the
// broker's password) and runs the console's assembly with the outputs the command line asks for.
#include "ConsoleAssembly.h"
#include "ConsoleCommandLine.h"
#include "ConsoleOutputs.h"
#include "ConsoleSettings.h"
#include "ConsoleUsage.h"
#include "DesktopMenu.h"
#include "PlatformSettings.h"
#include "ProgramEnvironment.h"
#include "SettingsFile.h"

#include <QApplication>
#include <QDateTime>
#include <QStringList>
#include <QSysInfo>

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

    // A command line that cannot be used is told before a display is needed.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (const QString error = probe::ReadConsoleCommandLine(given, {}).error; !error.isEmpty()) {
        std::fprintf(stderr, "probe-console: %s\n%s", qPrintable(error), probe::ConsoleUsage());
        return 2;
    }

    const probe::SettingsPaths settingsPaths = probe::SettingsPathsFromEnvironment();
    const probe::SettingsRead settings = probe::ReadSettings(settingsPaths);
    for (const probe::SettingsProblem& problem : settings.problems)
        std::fprintf(stderr, "probe-console: %s\n", qPrintable(problem.text()));

    probe::UseConsolePlatformSettings();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    // The arguments after the program's name, less those Qt took.
    QStringList arguments = QApplication::arguments().mid(1);
    const bool fromMenu = arguments.removeAll(QStringLiteral("--started-from-menu")) > 0;
    probe::ConsoleCommandLine line =
        probe::ReadConsoleCommandLine(arguments, QSysInfo::machineHostName());
    probe::UseSettings(line, settings.settings, QDateTime::currentDateTime(),
                       QSysInfo::machineHostName());

    probe::ConsoleParts parts;
    const auto portMap = [](const probe::Settings& file) {
        return probe::PortMapFromEnvironment(probe::PortMapFromSettings(file));
    };
    parts.portMap = portMap(settings.settings);
    parts.scratchFile =
        fromMenu ? probe::ScratchFileInRuntimeFolder() : probe::ScratchFileInWorkingDirectory();
    probe::ConsoleAssembly console(std::move(parts));
    console.Load(line.portOptions);
    // Declared after the console: the outputs go first, while their notices still have a window.
    const QByteArray mqttPassword = qgetenv("PROBE_CONSOLE_MQTT_PASSWORD");
    probe::ConsoleOutputs outputs(console, line, line.mqtt ? mqttPassword : QByteArray());
    probe::DesktopMenu menu(
        console, outputs, line,
        {settingsPaths, settings.settings, portMap, QStringLiteral(PROBE_VERSION), mqttPassword});
    console.Show();
    if (!settings.problems.isEmpty())
        console.ui().notice(probe::SettingsNotice(settings.problems));
    return app.exec();
}
