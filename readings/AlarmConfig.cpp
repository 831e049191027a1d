/*
 * Reads the alarm settings and the display unit from one INI file, gathering the problems of both
 * groups in one list.
 */
#include "readings/AlarmConfig.h"

#include <QSettings>

namespace probe {

AlarmConfig ReadAlarmConfig(const QString& settingsPath) {
    AlarmConfig config;
    QSettings settings(settingsPath, QSettings::IniFormat);
    config.alarms = ReadAlarmSettings(settings, config.problems);
    config.unit =
        ParseDisplaySettings(SettingsGroup(settings, QStringLiteral("display")), config.problems);
    return config;
}

} // namespace probe
