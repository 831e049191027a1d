// probe-console [IEEE=nn] [COMM=n] [--record FILE] [--mqtt URL ...]: reads its command line,
// environment and settings files once (ProgramOptions), then runs the console's assembly, which
// builds the outputs the options ask for, and the window's menu.
#include "app/ConsoleUsage.h"
#include "assembly/ProgramEnvironment.h"
#include "assembly/ProgramOptions.h"
#include "console/BrokerPassword.h"
#include "console/ConsoleAssembly.h"
#include "console/DesktopMenu.h"
#include "console/EndOnSignals.h"
#include "console/PlatformSettings.h"
#include "settings/SettingsFile.h"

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

    for (const QString& problem : options.settingsProblems.lines())
        std::fprintf(stderr, "probe-console: %s\n", qPrintable(problem));

    probe::UseConsolePlatformSettings();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    options.picturesFolder = probe::PicturesFolder();
    probe::ConsoleParts parts;
    parts.portMap = options.portMap;
    parts.scratchFile = options.startedFromMenu ? probe::ScratchFileInRuntimeFolder()
                                                : probe::ScratchFileInWorkingDirectory();
    const QString portText = options.portText();
    const probe::SettingsProblems settingsProblems = options.settingsProblems;
    // The settings' broker waits for its password from the keyring; the console polls meanwhile.
    const std::optional<probe::MqttOptions> awaiting = probe::TakeBrokerAwaitingPassword(options);
    parts.options = options;
    probe::ConsoleAssembly console(std::move(parts));
    probe::DesktopMenu menu(console, options, QStringLiteral(PROBE_VERSION), awaiting);
    options = {}; // the menu keeps what it needs; the password goes with the rest
    // From here a SIGTERM or SIGHUP ends the console as Exit does.
    probe::EndOnSignals endOnSignals([&console] { console.console().CmdExitClick(); });
    console.Load(portText);
    console.Show();
    if (!settingsProblems.isEmpty())
        console.ui().notice(probe::SettingsNotice(settingsProblems));
    menu.windowShown();
    return app.exec();
}
