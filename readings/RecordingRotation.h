#pragma once

#include "values/RecordPolicy.h"

#include <QString>
#include <QTimeZone>

#include <chrono>

namespace probe {

// When a recording that rotates starts its next file, and what its files are called. Hours and
// days are those of the local zone, so a daily file runs from midnight to midnight as the
// operator's clock shows it (23 or 25 hours on the days the clocks change).

// The first moment after `start` that begins another hour (hourly) or day (daily) in `zone`;
// time_point::max() when files do not rotate on time.
std::chrono::system_clock::time_point NextRotation(RecordRotation every,
                                                   std::chrono::system_clock::time_point start,
                                                   const QTimeZone& zone);

// The file that the recording named `recordPath` writes from `start`, as it is called once
// closed: "/data/run.csv" gives "/data/run-20261215-104107.csv" (the start in `zone`), and
// "/data/run-20261215-104107-2.csv" for n = 2 (a name already taken).
QString RotatedFileName(const QString& recordPath, std::chrono::system_clock::time_point start,
                        const QTimeZone& zone, int n = 1);

// What a rotated file is called while it is written: its name and ".part", so that a reader of
// "*.csv" never takes a file that is still growing.
inline const QString kOpenFileSuffix = QStringLiteral(".part");

} // namespace probe
