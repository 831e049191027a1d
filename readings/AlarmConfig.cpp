#include "AlarmConfig.h"

#include <QDir>
#include <QSettings>

namespace probe {

QString SettingsFilePath(const QString& xdgConfigHome, const QString& home) {
    // The base directory specification: a relative XDG_CONFIG_HOME is not valid and is ignored.
    const QString base = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                             ? xdgConfigHome
                             : home + QStringLiteral("/.config");
    return base + QStringLiteral("/probe-console/probe-console.conf");
}

AlarmConfig ReadAlarmConfig(const QString& settingsPath) {
    AlarmConfig config;
    QSettings settings(settingsPath, QSettings::IniFormat);
    config.alarms = ReadAlarmSettings(settings, config.problems);
    config.unit =
        ParseDisplaySettings(SettingsGroup(settings, QStringLiteral("display")), config.problems);
    return config;
}

} // namespace probe
