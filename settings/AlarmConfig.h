#pragma once

#include "values/AlarmSettings.h"
#include "values/DisplayUnit.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QSettings;

namespace probe {

// What the settings file says for the alarms and the window's unit.
struct AlarmConfig {
    AlarmSettings alarms;
    DisplayUnit unit = DisplayUnit::VoltsPerMetre;
    QStringList problems; // settings left out, and why
};

// The [alarms] and [display] groups of the settings file; a missing file sets nothing.
AlarmConfig ReadAlarmConfig(const QString& settingsPath);

// The [alarms] group of a settings file.
AlarmSettings ReadAlarmSettings(QSettings& settings, QStringList& problems);

// The keys and values of one group of a settings file, as ParseAlarmSettings takes them. A value
// that QSettings splits at its commas is joined again, so that the parser sees it as written.
std::vector<std::pair<QString, QString>> SettingsGroup(QSettings& settings, const QString& group);

} // namespace probe
