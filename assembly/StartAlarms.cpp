/*
 * Builds the alarm output and connects each alarm change to a file named from the recording's
 * path, to the broker and to a text callback. A target that is missing yields an empty listener,
 * or none for the text.
 */
#include "assembly/StartAlarms.h"

#include "alarms/AlarmFile.h"
#include "mqtt/MqttAlarm.h"
#include "mqtt/MqttPublisher.h"

namespace probe {

AlarmOutput::Listener AlarmsToBroker(MqttPublisher* publisher) {
    if (!publisher)
        return {};
    // Holds a bare pointer: the publisher must outlive every call of this listener.
    return [publisher](const AlarmChange& c) {
        publisher->publish(MqttAlarmTopic(publisher->topicPrefix(), c.address),
                           MqttAlarmMessage(c));
    };
}

AlarmOutput::Listener AlarmsToFile(const QString& recordingPath,
                                   const std::function<void(const QString&)>& notice) {
    if (recordingPath.isEmpty())
        return {};
    QString error;
    std::shared_ptr<AlarmFile> file = AlarmFile::open(AlarmFilePath(recordingPath), error);
    // A file that cannot be opened costs only the file listener; the other outputs still start.
    if (!file) {
        if (notice)
            notice(error);
        return {};
    }
    file->setNotices(notice);
    // The captured shared pointer keeps the file alive as long as the listener.
    return [file](const AlarmChange& c) { file->write(c); };
}

std::unique_ptr<AlarmOutput> StartAlarms(const AlarmSettings& settings,
                                         const QString& recordingPath, MqttPublisher* publisher,
                                         const std::function<void(const QString&)>& tell,
                                         const std::function<void(const QString&)>& notice) {
    // Null when no alarm is set, before any file is opened.
    if (!settings.any())
        return nullptr;
    auto alarms = std::make_unique<AlarmOutput>(settings);
    alarms->setFileListener(AlarmsToFile(recordingPath, notice));
    alarms->setBrokerListener(AlarmsToBroker(publisher));
    if (tell)
        alarms->addListener([tell](const AlarmChange& c) {
            if (const QString line = AlarmLine(c); !line.isEmpty())
                tell(line);
        });
    return alarms;
}

} // namespace probe
