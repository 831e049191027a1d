/*
 * Formats times, readings, statuses and context values as text that does not depend on the locale.
 * The number functions go through std::to_chars, so a value keeps its precision with no more
 * digits than it needs. An attribute that is not set becomes an empty string, which keeps it apart
 * from a real zero.
 */
#include "readings/ReadingFields.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace probe {

QString ReadTimeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time).time_since_epoch().count();
    // Division truncates towards zero, so times before 1970 are shifted to round down instead. For
    // -1 ms, (-1 - 999) / 1000 gives second -1 and leaves 999 ms, so the milliseconds stay within
    // 0 to 999.
    const auto secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int millis = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char text[40];
    const int n =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return QString::fromLatin1(text, n);
}

QString LocalReadTimeText(std::chrono::system_clock::time_point time, const QTimeZone& zone) {
    using namespace std::chrono;
    const qint64 ms = floor<milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
}

QString ShortestReading(float value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // to_chars writes no terminating NUL, so the length comes from its end pointer.
    QString shortest = QString::fromLatin1(text, static_cast<qsizetype>(end - text));
    // to_chars writes the exponent with a sign and two digits ("1e-07", "3.4028235e+38"); the
    // same number reads back from "1e-7" and "3.4028235e38".
    const qsizetype e = shortest.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Index of the first exponent digit once the sign is dealt with: removing a plus moves the
        // digit here, while a minus stays and is stepped over.
        qsizetype digits = e + 1;
        if (shortest.at(digits) == QLatin1Char('+'))
            shortest.remove(digits, 1);
        else if (shortest.at(digits) == QLatin1Char('-'))
            ++digits;
        // The size check keeps the exponent's last digit, even a zero. "1e-07" loses one zero and
        // becomes "1e-7".
        while (digits + 1 < shortest.size() && shortest.at(digits) == QLatin1Char('0'))
            shortest.remove(digits, 1);
    }
    return shortest;
}

QString StatusWord(const LevelRead& read) {
    switch (read.status) {
    case ReadStatus::Good:
        return read.correction.calibration == Calibration::Uncal ? QStringLiteral("uncal")
                                                                 : QStringLiteral("good");
    case ReadStatus::Failed:
        return QStringLiteral("failed");
    case ReadStatus::Off:
        return QStringLiteral("off");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString ShortestDecimal(double value) {
    // Fixed notation spells out every zero: the largest doubles have 309 digits before the point,
    // and the smallest need over 320 after it.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    return QString::fromLatin1(text, static_cast<qsizetype>(end - text));
}

QString PolarisationWord(Polarisation polarisation) {
    switch (polarisation) {
    case Polarisation::NotSet:
        return {};
    case Polarisation::Horizontal:
        return QStringLiteral("H");
    case Polarisation::Vertical:
        return QStringLiteral("V");
    }
    return {};
}

QString ForwardPowerText(const ForwardPower& forward) {
    switch (forward.kind) {
    case ForwardPower::Kind::NotSet:
        return {};
    case ForwardPower::Kind::Measured:
        // A measured 0 dBm gives "0", not the empty text of a power that is not set.
        return ShortestDecimal(forward.dbm);
    case ForwardPower::Kind::Saturated:
        return QStringLiteral("SAT");
    }
    return {};
}

} // namespace probe
