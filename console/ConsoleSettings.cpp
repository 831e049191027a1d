#include "ConsoleSettings.h"

#include "MqttOptions.h"

#include <QStringList>

namespace probe {

void UseSettings(ConsoleCommandLine& line, const Settings& settings, const QDateTime& start,
                 const QString& hostName) {
    if (line.recordFile.isEmpty() && settings.record.automatic)
        line.recordFile = RecordFileIn(settings.record.folder, start);
    const MqttSettings& mqtt = settings.mqtt;
    if (line.mqtt || mqtt.url.isEmpty())
        return;
    QStringList arguments{QStringLiteral("--mqtt"), mqtt.url};
    if (!mqtt.topic.isEmpty())
        arguments << QStringLiteral("--mqtt-topic") << mqtt.topic;
    if (!mqtt.caFile.isEmpty())
        arguments << QStringLiteral("--mqtt-cafile") << mqtt.caFile;
    // The reader of the file has checked each value; together they hold as well.
    line.mqtt = ReadMqttOptions(arguments, hostName).options;
}

} // namespace probe
