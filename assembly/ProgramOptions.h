#pragma once

#include "link/PortMap.h"
#include "settings/SettingsFile.h"
#include "values/LineRecovery.h"
#include "values/MqttOptions.h"
#include "values/RecordPolicy.h"
#include "values/ScpiAllow.h"
#include "values/ScpiListen.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace probe {

// The two programs that share the options and the outputs.
enum class Program { Console, Cli };

// What the command line asks before anything starts: the usage (--help, -h), the version
// (--version), or to run. The first of them counts.
enum class InfoRequest { Run, Help, Version };

// What the programs take from where they are started (ProgramEnvironment.h reads it).
struct StartEnvironment {
    PortMap portMap;         // PROBE_CONSOLE_PORT<n>, the ports whose variable names a device
    QByteArray mqttPassword; // PROBE_CONSOLE_MQTT_PASSWORD, taken out of the environment
    QString hostName;        // makes the default topic prefix
    SettingsPaths settings;  // the settings files (the XDG places); empty: none is read
    QDateTime start;         // names the file of a recording the settings start every run
    QString stateFolder;     // what the programs keep between runs (the instrument's serial)
};

// Everything a program is started with, read once: its command line, its environment and its
// settings files, in that order of precedence (the user's file over the system's). Both
// programs read it with ReadProgramOptions, before anything else looks at the line (before
// QApplication takes Qt's own options out of it), and hand it on as a value.
struct ProgramOptions {
    InfoRequest info = InfoRequest::Run;
    QString error;     // why the line cannot be used: a usage error, exit 2; empty when it can
    QStringList words; // the words no option took, in order: where "IEEE=" and "COMM=" are
                       // searched, and probe-cli's command and addresses
    PortMap portMap;   // the environment's over the settings files'
    PortMap environmentPorts; // the environment's alone: a port chosen later stays under it
    QByteArray mqttPassword;  // the broker's login, for the publisher alone; never shown

    // The outputs' options: none given, no output of that kind.
    QString recordFile; // --record FILE
    // --record-sync, --record-rotate, --record-rotate-size, --record-profile (in the console over
    // the settings files' [record] keys): how every recording of the program writes (the menu's
    // too).
    RecordPolicy recordPolicy;
    std::optional<MqttOptions> mqtt; // --mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]
    std::optional<ScpiListen> scpi;  // --scpi [ADDRESS:]PORT
    ScpiAllowList scpiAllow;         // --scpi-allow NETWORKS (with --scpi); none: every client
    // --scpi-control NETWORKS (with --scpi): the clients that may change something; none: nobody
    ScpiAllowList scpiControl = ScpiAllowList::Nobody();

    // The probes' correction tables: --corrections FOLDER, else [corrections] folder= (both
    // programs); empty: none.
    QString correctionsFolder;

    // probe-cli's poll.
    std::chrono::milliseconds interval{0}; // --interval MS
    std::optional<long long> rounds;       // --count N

    // How a line that fails for a while is got over: probe-cli's --reconnect, --retry-off
    // SECONDS and --identity-tries N; the console's settings ([line], [polling], [scan]).
    LineRecovery recovery;

    QStringList given; // the options given, by name ("--record"), in the order given

    // The console's: started by the desktop's menu entry (--started-from-menu), whose current
    // folder is the home folder, so the scratch file goes to the runtime folder.
    bool startedFromMenu = false;
    // PROBE_CONSOLE_MQTT_PASSWORD for a broker that the console's menu starts later; it wins over
    // the one typed there. Empty in probe-cli.
    QByteArray menuMqttPassword;

    // The settings files: where they are, what they say (checked) and what in them cannot be
    // used (named on standard error and in a notice; defaults stand for it). The port map and,
    // in the console, the recording ([record] automatic), the broker ([mqtt] url) and the
    // instrument server ([scpi] listen, and its allow and control) come from them where the line
    // and the environment leave them unset; how the server treats idle sessions and whether it
    // announces itself ([scpi] idle, announce) hold for a server of the line too; the alarms
    // ([alarms]) and the window's unit ([display]) are theirs alone.
    SettingsPaths settingsPaths;
    Settings settings;
    SettingsProblems settingsProblems;
    // The console's: where its pictures are first proposed (PicturesFolder()), as its entry
    // point found it; empty: none. This machine's name (StartEnvironment).
    QString picturesFolder;
    QString hostName;

    // What the programs keep between runs and is no setting: the instrument server's serial
    // number, the console's list of alarms (StartEnvironment::stateFolder).
    QString stateFolder;

    // The words left as one text: the console's command line as its port options see it.
    QString portText() const { return words.join(QLatin1Char(' ')); }
};

// The longest pause between poll rounds that makes sense: a day.
inline constexpr std::chrono::milliseconds kLongestInterval{24 * 60 * 60 * 1000};

// Reads the arguments after the program's name. Every option of the program's (the table in
// ProgramOptions.cpp) takes its value first, from anywhere on the line, as "--name VALUE" or
// "--name=VALUE"; a value that starts with '-' needs the '=' form, so that no option takes
// another option (or one of Qt's, such as -reverse) as its value. Whatever an option takes is
// its own: a file named "COMM=3.csv" names no port. Words that are no option of the program's
// are left in `words`, in order. A value that is no good, a missing value or an option given
// twice sets `error`; --help and --version stand whatever else the line holds. Then the settings
// files of `environment.settings` are read and fill what the line and the environment left, the
// alarms among them.
ProgramOptions ReadProgramOptions(Program program, const QStringList& arguments,
                                  StartEnvironment environment);

// The port map: a variable PROBE_CONSOLE_PORT<n> (in `environment`) over the settings files'
// [ports] n=, over the default device.
PortMap PortMapOver(const Settings& settings, const PortMap& environment);

// The options' lines of --help, one option a paragraph.
QString OptionHelp(Program program);

// The options of the program's usage line, one group an option with those that belong to it:
// "[--record FILE]", "[--scpi [ADDRESS:]PORT [--scpi-allow NETWORKS]]".
QStringList OptionSynopsis(Program program);

} // namespace probe
