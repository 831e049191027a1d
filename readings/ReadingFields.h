#pragma once

#include "readings/LevelRead.h"

#include <QString>
#include <QTimeZone>

#include <chrono>

namespace probe {

// The fields of a read as the recording and the broker write them.

// "2026-12-15T10:41:07.123Z": UTC, milliseconds, cut (not rounded) from the time.
QString ReadTimeText(std::chrono::system_clock::time_point time);

// "2026-12-15 11:41:07,123": the time in `zone`, milliseconds after a decimal comma, cut as
// above, without the zone (a spreadsheet reads it as a date and time).
QString LocalReadTimeText(std::chrono::system_clock::time_point time, const QTimeZone& zone);

// The shortest decimal that reads back to the same single-precision number ("12.5", "-0.25",
// "-0", "1e-7"); "NaN", "Inf" or "-Inf" for a number that is not finite.
QString ShortestReading(float value);

// "good", "failed" or "off".
QString StatusWord(ReadStatus status);

// The unit of every reading, as text outside the window ("V\m" on the panels).
inline const QString kReadingUnit = QStringLiteral("V/m");

} // namespace probe
