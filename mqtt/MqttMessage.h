#pragma once

#include "readings/LevelRead.h"

#include <QByteArray>
#include <QString>

namespace probe {

// What the broker carries for the readings.

// The topic of one probe's reads, "<prefix>/05": the address in two digits.
QByteArray MqttReadingTopic(const QString& prefix, int address);

// The topic of the console's presence, "<prefix>/status": "online" or "offline".
QByteArray MqttStatusTopic(const QString& prefix);

// One read as one JSON object:
// {"time": "2026-12-15T10:41:07.123Z", "address": "05", "identity": "FT71W 0505",
//  "reading": 12.5, "unit": "V/m", "status": "good"}
// "reading" is the shortest number that reads back to the same value, the string "NaN", "Inf" or
// "-Inf" for a value that is not finite, and null for a failed read or a switched-off probe.
// The test context follows where it is set, each field only then: "frequency_hz": 200000000,
// "polarisation": "H", "point": "A1", "forward_dbm": 30.5 (or "SAT"); and for a good read whose
// probe has a correction table "raw_reading" (the probe's own) and, where the factor applied,
// "factor_db"; "status" is "uncal" where it did not.
QByteArray MqttReadingMessage(const LevelRead& read);

} // namespace probe
