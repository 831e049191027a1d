#pragma once

#include "console/MenuFeature.h"

namespace probe {

class ConsoleAssembly;

// Trend of a probe: a submenu of the panels that show a probe, each opening its trend window as
// the double-click on its reading field does.
class TrendFeature final : public MenuFeature {
  public:
    explicit TrendFeature(ConsoleAssembly& assembly) : m_assembly(assembly) {}

    QString text() const override { return QStringLiteral("Trend of a probe"); }
    std::vector<MenuEntry> choices() override;

  private:
    ConsoleAssembly& m_assembly;
};

} // namespace probe
