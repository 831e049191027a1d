/*
 * Reads two groups of one INI file through a single QSettings and hands their keys, as text, to
 * the parsers, which share one list of problems.
 */
#include "settings/AlarmConfig.h"

#include <QSettings>
#include <QVariant>

namespace probe {

std::vector<std::pair<QString, QString>> SettingsGroup(QSettings& settings, const QString& group) {
    std::vector<std::pair<QString, QString>> keys;
    settings.beginGroup(group);
    for (const QString& key : settings.childKeys()) {
        const QVariant v = settings.value(key);
        // For a list of several strings toString() gives empty text; joined, a value read as "1"
        // and "2" becomes "1,2".
        keys.emplace_back(key, v.typeId() == QMetaType::QStringList
                                   ? v.toStringList().join(QLatin1Char(','))
                                   : v.toString());
    }
    // Without this the next call would look for its group inside this one: alarms/display instead
    // of display.
    settings.endGroup();
    return keys;
}

AlarmSettings ReadAlarmSettings(QSettings& settings, QStringList& problems) {
    return ParseAlarmSettings(SettingsGroup(settings, QStringLiteral("alarms")), problems);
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
