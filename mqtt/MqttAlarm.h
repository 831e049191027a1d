#pragma once

#include "alarms/AlarmJudge.h"

#include <QByteArray>
#include <QString>

namespace probe {

// What the broker carries for the alarms.

// "<prefix>/05/alarm": the address in two digits.
QByteArray MqttAlarmTopic(const QString& prefix, int address);

// One change as one JSON object, retained so that a listener that comes later hears where each
// probe stands:
// {"time": "2026-12-15T10:41:07.123Z", "address": "05", "state": "alarm", "from": "warning",
//  "value": 12.5, "limit": 10, "lower": null, "average_s": 0, "stale": false,
//  "acknowledged": false}
// "time" is when the state changed; "value" what was judged (V/m: the reading, or the RMS over
// average_s seconds); "limit" and "lower" null where none is set; "value" "Inf" when infinite.
QByteArray MqttAlarmMessage(const AlarmChange& change);

} // namespace probe
