#pragma once

#include "readings/AlarmSettings.h"
#include "readings/DisplayUnit.h"

#include <QString>
#include <QStringList>

namespace probe {

// What the settings file says for the alarms and the window's unit.
struct AlarmConfig {
    AlarmSettings alarms;
    DisplayUnit unit = DisplayUnit::VoltsPerMetre;
    QStringList problems; // settings left out, and why
};

// The [alarms] and [display] groups of the settings file; a missing file sets nothing.
AlarmConfig ReadAlarmConfig(const QString& settingsPath);

} // namespace probe
