#pragma once

#include "settings/SettingsWriter.h"
#include "values/AlarmSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace probe {

// The Alarms dialog's fields as the operator typed them. An empty field sets nothing (no limit,
// no warning, each reading on its own, the default hysteresis). A probe's own limits and bounds
// are one line each, in the file's own words without the key's stem: "05=3.5, 07=off".
struct AlarmFields {
    QString limit;
    QString warning;
    QString average;
    QString lower;
    QString hysteresis;
    QString probeLimits;
    QString probeLowers;
};

// The settings as the fields show them.
AlarmFields FieldsOf(const AlarmSettings& settings);

// The fields read by the settings file's own parser. Nothing, with every reason in `problems`
// ("[alarms] limit=ten: not a number"), when any field makes no sense.
std::optional<AlarmSettings> ParseAlarmFields(const AlarmFields& fields, QStringList& problems);

// The [alarms] keys that change from `from` to `to`: each one set anew with its text, each one
// no longer set with an empty value (out of the file). Keys both give alike are not written.
QList<SettingChange> AlarmSettingChanges(const AlarmSettings& from, const AlarmSettings& to);

} // namespace probe
