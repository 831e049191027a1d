#include "readings/RecordingRotation.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace probe {

namespace {

using std::chrono::system_clock;

QDateTime InZone(system_clock::time_point time, const QTimeZone& zone) {
    const qint64 ms =
        std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

system_clock::time_point TimePoint(const QDateTime& time) {
    return system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

} // namespace

system_clock::time_point NextRotation(RecordRotation every, system_clock::time_point start,
                                      const QTimeZone& zone) {
    const QDateTime local = InZone(start, zone);
    switch (every) {
    case RecordRotation::None:
        break;
    case RecordRotation::Hourly: {
        // The hour began as many minutes and seconds ago as its clock shows; the next begins an
        // hour of real time later. Across a change of the clocks that is the next hour the clock
        // shows, never one that does not exist, and each of autumn's two 02:00 hours is one.
        const QTime clock = local.time();
        const std::chrono::milliseconds intoHour((clock.minute() * 60 + clock.second()) * 1000 +
                                                 clock.msec());
        return std::chrono::floor<std::chrono::milliseconds>(start) - intoHour +
               std::chrono::hours(1);
    }
    case RecordRotation::Daily:
        // A midnight that the clocks skip is taken as the first moment of the day.
        return TimePoint(QDateTime(local.date().addDays(1), QTime(0, 0), zone));
    }
    return system_clock::time_point::max();
}

QString RotatedFileName(const QString& recordPath, system_clock::time_point start,
                        const QTimeZone& zone, int n) {
    QString stem = recordPath;
    if (stem.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        stem.chop(4);
    stem += InZone(start, zone).toString(QStringLiteral("'-'yyyyMMdd-HHmmss"));
    if (n > 1)
        stem += QStringLiteral("-%1").arg(n);
    return stem + QStringLiteral(".csv");
}

} // namespace probe
