/*
 * Offers each display unit as a submenu entry and hands the chosen one to the alarms object, from
 * which the current unit is also read.
 */
#include "console/UnitFeature.h"

#include "console/ConsoleAssembly.h"

namespace probe {

QString UnitFeature::state() const {
    return DisplayUnitText(m_assembly.alarms().unit());
}

std::vector<MenuEntry> UnitFeature::choices() {
    std::vector<MenuEntry> units;
    for (const DisplayUnit unit : kDisplayUnits)
        units.push_back({DisplayUnitText(unit), [this, unit] { choose(unit); }, {}, {}});
    return units;
}

void UnitFeature::choose(DisplayUnit unit) {
    ConsoleAlarms& alarms = m_assembly.alarms();
    // Choosing the current unit again writes nothing to the settings.
    if (unit == alarms.unit())
        return;
    alarms.setUnit(unit);
    m_settings.save({{QStringLiteral("display/unit"), DisplayUnitSetting(unit)}});
}

} // namespace probe
