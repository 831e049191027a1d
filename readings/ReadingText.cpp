/*
 * Builds the display text of readings and frequencies, with numbers formatted by QString::number
 * so that the locale has no effect.
 */
#include "readings/ReadingText.h"

#include <cmath>

namespace probe {

// A text of spaces alone moves begin up to end, so the second loop does not run and the result is
// empty.
QString TrimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString ReadingText(float value, const QString& unit) {
    QString number;
    if (std::isnan(value))
        number = QStringLiteral("NaN");
    else if (std::isinf(value))
        number = value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    else // C locale, no grouping; a negative zero shows as 0.000 (it is not below zero)
        number = QString::number(value == 0.0f ? 0.0 : static_cast<double>(value), 'f', 3);
    return number + QStringLiteral("  ") + TrimSpaces(unit);
}

QString FrequencyText(double hz) {
    struct Unit {
        double size;
        const char* name;
    };
    // Largest first, because the first unit reached wins: 9000 fails GHz and MHz and gives "9
    // kHz". The last entry takes whatever is left, so 0.5 gives "0.5 Hz" and zero is in Hz too.
    static constexpr Unit kUnits[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    for (const Unit& unit : kUnits)
        if (std::fabs(hz) >= unit.size || unit.size == 1)
            return QString::number(hz / unit.size, 'g', 15) + QLatin1Char(' ') +
                   QLatin1String(unit.name);
    return {};
}

} // namespace probe
