#pragma once

#include "alarms/AlarmOutput.h"

#include <QString>

#include <functional>
#include <memory>

namespace probe {

class MqttPublisher;

// Starts the alarms when the settings set any limit or bound (null when none is set): changes go
// to the alarm file beside `recordingPath` (none when empty), to the publisher's
// "<prefix>/NN/alarm" (when there is one; AlarmsToBroker follows a change of broker, AlarmsToFile
// a change of recording) and to `tell`
// (a line when an alarm is raised or cleared; null for none). Trouble with the alarm file (it
// cannot be opened, a write fails) goes to `notice`, and the alarms go on without the file. The
// alarm file belongs to the alarms. What the alarms hand the publisher: each change on
// "<prefix>/NN/alarm". None without one.
AlarmOutput::Listener AlarmsToBroker(MqttPublisher* publisher);
// What the alarms hand the alarm file beside a recording: each change as a row. None when the
// file cannot be opened (`notice` says why) or no recording runs (an empty path).
AlarmOutput::Listener AlarmsToFile(const QString& recordingPath,
                                   const std::function<void(const QString&)>& notice);

std::unique_ptr<AlarmOutput> StartAlarms(const AlarmSettings& settings,
                                         const QString& recordingPath, MqttPublisher* publisher,
                                         const std::function<void(const QString&)>& tell,
                                         const std::function<void(const QString&)>& notice);

} // namespace probe
