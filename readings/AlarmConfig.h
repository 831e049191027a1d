#pragma once

#include "AlarmSettings.h"
#include "DisplayUnit.h"

#include <QString>
#include <QStringList>

namespace probe {

// What the settings file says for the alarms and the window's unit.
struct AlarmConfig {
    AlarmSettings alarms;
    DisplayUnit unit = DisplayUnit::VoltsPerMetre;
    QStringList problems; // settings left out, and why
};

// "<XDG_CONFIG_HOME or ~/.config>/probe-console/probe-console.conf"; the entry points hand in
// the environment's values.
QString SettingsFilePath(const QString& xdgConfigHome, const QString& home);

// The [alarms] and [display] groups of the settings file; a missing file sets nothing.
AlarmConfig ReadAlarmConfig(const QString& settingsPath);

} // namespace probe
