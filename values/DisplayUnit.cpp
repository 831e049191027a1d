/*
 * Names the units, converts a field strength in V/m into them and reads the unit setting back.
 * ParseDisplayUnit compares against the words of DisplayUnitSetting and DisplayUnitText, so a new
 * unit needs its words there and a place in kDisplayUnits. ProbeUnit settles unit and limit once,
 * before its values go through DisplayedValue.
 */
#include "values/DisplayUnit.h"

#include <cmath>
#include <limits>

namespace probe {

QString DisplayUnitSetting(DisplayUnit unit) {
    switch (unit) {
    case DisplayUnit::VoltsPerMetre:
        return QStringLiteral("V/m");
    case DisplayUnit::DecibelMicrovoltPerMetre:
        return QStringLiteral("dBuV/m");
    case DisplayUnit::WattsPerSquareMetre:
        return QStringLiteral("W/m2");
    case DisplayUnit::MilliwattsPerSquareCm:
        return QStringLiteral("mW/cm2");
    case DisplayUnit::PercentOfLimit:
        return QStringLiteral("% of limit");
    }
    return {};
}

QString DisplayUnitText(DisplayUnit unit) {
    switch (unit) {
    case DisplayUnit::DecibelMicrovoltPerMetre:
        return QStringLiteral("dBµV/m");
    case DisplayUnit::WattsPerSquareMetre:
        return QStringLiteral("W/m²");
    case DisplayUnit::MilliwattsPerSquareCm:
        return QStringLiteral("mW/cm²");
    default:
        return DisplayUnitSetting(unit);
    }
}

std::optional<DisplayUnit> ParseDisplayUnit(const QString& text) {
    const QString word = text.trimmed();
    for (const DisplayUnit unit : kDisplayUnits)
        if (word.compare(DisplayUnitSetting(unit), Qt::CaseInsensitive) == 0 ||
            word.compare(DisplayUnitText(unit), Qt::CaseInsensitive) == 0)
            return unit;
    if (word == QLatin1String("%"))
        return DisplayUnit::PercentOfLimit;
    return std::nullopt;
}

double DisplayedValue(double e, DisplayUnit unit, std::optional<double> limit) {
    if (std::isnan(e))
        return e;
    switch (unit) {
    case DisplayUnit::VoltsPerMetre:
        return e;
    case DisplayUnit::DecibelMicrovoltPerMetre:
        // 1 V/m is 10^6 µV/m, hence the 120: 10 V/m gives 20 * 1 + 120 = 140 dBµV/m. The logarithm
        // of a negative field would be NaN, so 0 and below are answered apart.
        return e <= 0 ? -std::numeric_limits<double>::infinity() : 20 * std::log10(e) + 120;
    case DisplayUnit::WattsPerSquareMetre:
        // Squaring loses the sign, so copysign puts it back: 10 V/m gives 100 / 377 = 0.265 W/m²,
        // and -10 gives -0.265.
        return std::copysign(e * e, e) / kFreeSpaceOhms;
    case DisplayUnit::MilliwattsPerSquareCm:
        // 1 W/m² is 0.1 mW/cm²
        return std::copysign(e * e, e) / kFreeSpaceOhms / 10;
    case DisplayUnit::PercentOfLimit:
        return limit ? 100 * e / *limit : std::numeric_limits<double>::quiet_NaN();
    }
    return e;
}

// The initializer of limit reads the settled unit, which works because unit is declared first.
// Dropping an unused limit lets two probes that both show V/m compare equal whatever their limits.
ProbeUnit::ProbeUnit(DisplayUnit u, std::optional<double> l)
    : unit(u == DisplayUnit::PercentOfLimit && !l ? DisplayUnit::VoltsPerMetre : u),
      limit(unit == DisplayUnit::PercentOfLimit ? l : std::nullopt) {}

QString TakeDisplaySetting(DisplayUnit& unit, const QString& key, const QString& value) {
    if (key.trimmed().toLower() != QLatin1String("unit"))
        return {};
    const std::optional<DisplayUnit> u = ParseDisplayUnit(value);
    if (!u)
        return QStringLiteral("[display] unit=%1: not one of V/m, dBuV/m, W/m2, mW/cm2, % of limit")
            .arg(value);
    unit = *u;
    return {};
}

} // namespace probe
