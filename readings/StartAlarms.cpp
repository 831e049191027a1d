/*
 * Creates the alarm output and attaches a listener for each destination that is present: file,
 * publisher and text line. Without any limit set, both pointers of the result stay null.
 */
#include "StartAlarms.h"

#include "MqttAlarm.h"
#include "MqttPublisher.h"

namespace probe {

Alarms StartAlarms(const AlarmSettings& settings, const QString& recordingPath,
                   MqttPublisher* publisher, const std::function<void(const QString&)>& tell,
                   const std::function<void(const QString&)>& notice) {
    Alarms alarms;
    if (!settings.any())
        return alarms;
    alarms.output = std::make_unique<AlarmOutput>(settings);
    if (!recordingPath.isEmpty()) {
        QString error;
        alarms.file = AlarmFile::open(AlarmFilePath(recordingPath), error);
        if (alarms.file) {
            alarms.file->setNotices(notice);
            // The listener borrows the file by raw pointer, which stays valid when the result is
            // moved. Alarms declares the file before the output, so the output is destroyed first.
            alarms.output->addListener(
                [file = alarms.file.get()](const AlarmChange& c) { file->write(c); });
        } else if (notice) {
            notice(error);
        }
    }
    if (publisher)
        alarms.output->addListener([publisher](const AlarmChange& c) {
            publisher->publish(MqttAlarmTopic(publisher->topicPrefix(), c.address),
                               MqttAlarmMessage(c));
        });
    // Captured by copy, as the listener outlives this call's reference parameter.
    if (tell)
        alarms.output->addListener([tell](const AlarmChange& c) {
            if (const QString line = AlarmLine(c); !line.isEmpty())
                tell(line);
        });
    return alarms;
}

} // namespace probe
