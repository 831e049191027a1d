#pragma once

#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "link/PortMap.h"

#include <array>

namespace probe {

class ConsoleAssembly;

// Ports...: the device each port opens, picked from the machine's serial devices or typed, with
// why one cannot be opened now. OK saves the ports that changed ([ports]) and hands the new map
// to the console; the environment's ports stay over it.
class PortsFeature final : public MenuFeature {
  public:
    PortsFeature(ConsoleAssembly& assembly, MenuSettings& settings, PortMap environmentPorts);

    QString text() const override { return QStringLiteral("Ports..."); }
    void open() override;
    // "Comm1 /dev/ttyUSB0, switch box HK42 V1.0": the port open, its device, and what the switch
    // box said to the start-up version read (on the port it was read on).
    QString stripText() const override;

  private:
    void save(const std::array<QString, kLastPort + 1>& named);
    PortMap portMap() const; // the environment's ports over the settings'
    QString deviceTrouble(const QString& device) const;

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
    PortMap m_environmentPorts;
};

} // namespace probe
