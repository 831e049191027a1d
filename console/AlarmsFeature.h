#pragma once

#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/AlarmSettings.h"

namespace probe {

class ConsoleAssembly;

// Alarms...: the alarms' dialog (the limits, the warning, the average, each probe's own levels,
// the alarms raised). What OK or Apply sets is saved ([alarms], the keys that changed) and judged
// with from the next read on (ChangeAlarms), even when the file cannot be written (a notice
// says so). The menu counts the alarms and lows that wait to be acknowledged ("3 to
// acknowledge"), the strip as well.
class AlarmsFeature final : public MenuFeature {
  public:
    AlarmsFeature(ConsoleAssembly& assembly, MenuSettings& settings)
        : m_assembly(assembly), m_settings(settings) {}

    QString text() const override { return QStringLiteral("Alarms..."); }
    QString state() const override;
    void open() override;
    QString stripText() const override;
    bool stripAlerts() const override;

  private:
    void apply(const AlarmSettings& settings);

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
};

} // namespace probe
