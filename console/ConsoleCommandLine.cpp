/*
 * Sorts the program's arguments into broker options, a recording file and the text for the port
 * options. It stops at the first error, so a caller must check error before using the other
 * fields.
 */
#include "ConsoleCommandLine.h"

namespace probe {

namespace {
const QString kRecord = QStringLiteral("--record");
} // namespace

ConsoleCommandLine ReadConsoleCommandLine(const QStringList& arguments, const QString& hostName) {
    ConsoleCommandLine line;
    // The broker's options first: their values are theirs, even one that reads "--record".
    MqttCommandLine mqtt = ReadMqttOptions(arguments, hostName);
    if (!mqtt.error.isEmpty()) {
        line.error = mqtt.error;
        return line;
    }
    line.mqtt = mqtt.options;
    if (!TakeScpiOption(mqtt.rest, line.scpi, line.error))
        return line;

    QStringList rest;
    bool recordGiven = false;
    for (qsizetype i = 0; i < mqtt.rest.size(); ++i) {
        const QString& word = mqtt.rest[i];
        QString file;
        if (word == kRecord) {
            // A last word "--record" has no value, so file stays empty and is refused below.
            if (i + 1 < mqtt.rest.size())
                file = mqtt.rest[++i];
        } else if (word.startsWith(kRecord + QLatin1Char('='))) {
            // The prefix and its '=' take 9 characters: "--record=a.csv" gives "a.csv", and
            // "--record=" gives an empty name, refused as well.
            file = word.mid(kRecord.size() + 1);
        } else {
            rest.append(word);
            continue;
        }
        if (recordGiven) {
            line.error = QStringLiteral("--record is given twice");
            return line;
        }
        if (file.isEmpty()) {
            line.error = QStringLiteral("--record needs a file name: --record FILE");
            return line;
        }
        recordGiven = true;
        line.recordFile = file;
    }
    line.portOptions = rest.join(QLatin1Char(' '));
    return line;
}

} // namespace probe
