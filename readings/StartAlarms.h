#pragma once

#include "AlarmFile.h"
#include "AlarmOutput.h"

#include <QString>

#include <functional>
#include <memory>

namespace probe {

class MqttPublisher;

// The alarms and where their changes go, as both programs start them.
struct Alarms {
    std::unique_ptr<AlarmFile> file;     // beside the recording, when there is one
    std::unique_ptr<AlarmOutput> output; // attach it after the publisher; null: no limit is set
};

// Starts the alarms when the settings set any limit or bound: changes go to the alarm file beside
// `recordingPath` (none when empty), to the publisher's "<prefix>/NN/alarm" (when there is one,
// which must outlive the alarms) and to `tell` (a line when an alarm is raised or cleared; null
// for none). Trouble with the alarm file (it cannot be opened, a write fails) goes to `notice`,
// and the alarms go on without the file.
Alarms StartAlarms(const AlarmSettings& settings, const QString& recordingPath,
                   MqttPublisher* publisher, const std::function<void(const QString&)>& tell,
                   const std::function<void(const QString&)>& notice);

} // namespace probe
