#pragma once

#include "AlarmConfig.h"
#include "MqttOptions.h"
#include "PortMap.h"
#include "ScpiListen.h"

#include <QByteArray>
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
    PortMap portMap;         // PROBE_CONSOLE_PORT<n>
    QByteArray mqttPassword; // PROBE_CONSOLE_MQTT_PASSWORD, taken out of the environment
    QString hostName;        // makes the default topic prefix
    QString settingsFile;    // XDG_CONFIG_HOME (or HOME)'s probe-console.conf; empty: none
};

// Everything a program is started with, read once: its command line and its environment. Both
// programs read it with ReadProgramOptions, before anything else looks at the line (before
// QApplication takes Qt's own options out of it), and hand it on as a value.
struct ProgramOptions {
    InfoRequest info = InfoRequest::Run;
    QString error;     // why the line cannot be used: a usage error, exit 2; empty when it can
    QStringList words; // the words no option took, in order: where "IEEE=" and "COMM=" are
                       // searched, and probe-cli's command and addresses
    PortMap portMap;
    QByteArray mqttPassword; // the broker's login, for the publisher alone; never shown

    // The outputs' options: none given, no output of that kind.
    QString recordFile;              // --record FILE
    std::optional<MqttOptions> mqtt; // --mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]
    std::optional<ScpiListen> scpi;  // --scpi [ADDRESS:]PORT

    // probe-cli's poll.
    std::chrono::milliseconds interval{0}; // --interval MS
    std::optional<long long> rounds;       // --count N

    QStringList given; // the options given, by name ("--record"), in the order given

    // The settings file's alarms and the window's unit (ReadAlarmConfig).
    AlarmConfig alarms;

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
// twice sets `error`; --help and --version stand whatever else the line holds. When the line can
// run, the settings file named in the environment is read for the alarms.
ProgramOptions ReadProgramOptions(Program program, const QStringList& arguments,
                                  StartEnvironment environment);

// The options' lines of --help, one option a paragraph.
QString OptionHelp(Program program);

} // namespace probe
