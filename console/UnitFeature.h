#pragma once

#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/DisplayUnit.h"

namespace probe {

class ConsoleAssembly;

// Unit: the unit the panels, the lamps' words and the trends show, chosen from a submenu and
// saved ([display] unit=) when it changed. Recordings and the broker keep V/m.
class UnitFeature final : public MenuFeature {
  public:
    UnitFeature(ConsoleAssembly& assembly, MenuSettings& settings)
        : m_assembly(assembly), m_settings(settings) {}

    QString text() const override { return QStringLiteral("Unit"); }
    QString state() const override;
    std::vector<MenuEntry> choices() override;

  private:
    void choose(DisplayUnit unit);

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
};

} // namespace probe
