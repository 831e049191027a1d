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

// "good", "failed" or "off"; "uncal" for a good read that its probe's correction table could
// not correct (its reading is the probe's own).
QString StatusWord(const LevelRead& read);

// The shortest decimal without an exponent that reads back to the same number ("200000000",
// "-3.5", "43.512"): the context's frequency and forward power.
QString ShortestDecimal(double value);

// The context's polarisation as the outputs write it: "H", "V", or empty.
QString PolarisationWord(Polarisation polarisation);

// The context's forward power as the outputs write it: the shortest decimal of dBm, "SAT", or
// empty.
QString ForwardPowerText(const ForwardPower& forward);

// The unit of every reading, as text outside the window ("V\m" on the panels).
inline const QString kReadingUnit = QStringLiteral("V/m");

} // namespace probe
