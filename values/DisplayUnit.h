#pragma once

#include <QString>

#include <optional>

namespace probe {

// The unit the window shows readings in ([display] unit=). Only the window converts: the
// recording, the broker and the instrument server keep V/m, so stored data never changes meaning.
enum class DisplayUnit {
    VoltsPerMetre,            // "V/m", the default: every text exactly as without a choice
    DecibelMicrovoltPerMetre, // "dBuV/m": 20 log10(E) + 120
    WattsPerSquareMetre,      // "W/m2": E² / 377 Ω
    MilliwattsPerSquareCm,    // "mW/cm2": the same density, a tenth of W/m²
    PercentOfLimit,           // "% of limit": 100 E / the probe's limit
};

// The impedance of free space as field meters round it (376.73 Ω exactly).
inline constexpr double kFreeSpaceOhms = 377;

// Every unit, in the order a menu offers them.
inline constexpr DisplayUnit kDisplayUnits[] = {
    DisplayUnit::VoltsPerMetre, DisplayUnit::DecibelMicrovoltPerMetre,
    DisplayUnit::WattsPerSquareMetre, DisplayUnit::MilliwattsPerSquareCm,
    DisplayUnit::PercentOfLimit};

// The setting's word ("dBuV/m"), as the file and the menu name it.
QString DisplayUnitSetting(DisplayUnit unit);
// The unit's own text after a number ("dBµV/m", "W/m²", "mW/cm²", "% of limit"; "V/m").
QString DisplayUnitText(DisplayUnit unit);
// The setting read back; also "dBµV/m" and "%". Nothing for another word.
std::optional<DisplayUnit> ParseDisplayUnit(const QString& text);

// A field strength in V/m in the unit. A field of 0 or below has no level in decibels: -Inf. A
// negative power density keeps its sign (an offset below zero is not a field). With no limit,
// a share of it is NaN. NaN stays NaN; Inf stays Inf.
double DisplayedValue(double voltsPerMetre, DisplayUnit unit, std::optional<double> limit);

// The unit as one probe's values show in it: "% of limit" is a share of the probe's own limit,
// and a probe without a limit shows V/m.
struct ProbeUnit {
    ProbeUnit() = default;
    ProbeUnit(DisplayUnit unit, std::optional<double> limit);

    DisplayUnit unit = DisplayUnit::VoltsPerMetre;
    std::optional<double> limit;

    double value(double voltsPerMetre) const { return DisplayedValue(voltsPerMetre, unit, limit); }
    QString text() const { return DisplayUnitText(unit); }
    bool operator==(const ProbeUnit&) const = default;
};

// One key of the [display] group: the value of unit= taken into `unit`, or why not, when it names
// no unit ("[display] unit=furlongs: not one of ..."; `unit` stays). Other keys are not the
// window's and are left alone. Empty when nothing is wrong.
QString TakeDisplaySetting(DisplayUnit& unit, const QString& key, const QString& value);

} // namespace probe
