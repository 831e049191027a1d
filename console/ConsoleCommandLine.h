#pragma once

#include "AlarmConfig.h"
#include "MqttOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace probe {

// What probe-console's command line asks for.
struct ConsoleCommandLine {
    QString recordFile;              // empty: no recording
    std::optional<MqttOptions> mqtt; // set: publish every read to this broker
    QString portOptions;             // the rest, as one text: where "IEEE=" and "COMM=" are found
    QString error;                   // why the line cannot be used; empty when it can
    AlarmConfig alarms;              // the settings file's alarms and unit (not from the line)
};

// Takes "--record FILE" (or "--record=FILE") and the broker options (--mqtt URL, --mqtt-cafile
// FILE, --mqtt-topic PREFIX; see ReadMqttOptions) from anywhere among the arguments. The word
// after an option is its value whatever it holds, so a file named "COMM=3.csv" names no port.
// What is left, joined by spaces, is the text the console searches for its port options.
// hostName makes the default topic prefix.
ConsoleCommandLine ReadConsoleCommandLine(const QStringList& arguments, const QString& hostName);

} // namespace probe
