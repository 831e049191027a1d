/*
 * Ties the ports dialog to the saved settings and to the running console, and words the port's
 * part of the status strip. portMap() lays the environment's ports over the saved ones afresh at
 * each call, so the strip, the trouble check and the console's map all follow the settings as last
 * saved.
 */
#include "console/PortsFeature.h"

#include "assembly/ProgramOptions.h"
#include "console/ConsoleAssembly.h"
#include "console/PortsDialog.h"
#include "link/PlainText.h"
#include "link/PortTrouble.h"

namespace probe {

PortsFeature::PortsFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                           PortMap environmentPorts)
    : m_assembly(assembly), m_settings(settings), m_environmentPorts(std::move(environmentPorts)) {}

PortMap PortsFeature::portMap() const {
    return PortMapOver(m_settings.saved(), m_environmentPorts);
}

QString PortsFeature::deviceTrouble(const QString& device) const {
    const CommPort& port = m_assembly.port();
    if (port.portOpen() && portMap().device(port.commPort()) == device)
        return {}; // this console's own port
    return DescribePortTrouble(device);
}

QString PortsFeature::stripText() const {
    const CommPort& port = m_assembly.port();
    const int n = port.commPort();
    QString words = port.portOpen()
                        ? QStringLiteral("Comm%1 %2").arg(n).arg(PlainText(portMap().device(n)))
                        : QStringLiteral("No port open");
    const Console& console = m_assembly.console();
    if (console.switchBoxVersion().isEmpty())
        return words + QStringLiteral(", no answer from the switch box");
    words += QStringLiteral(", switch box %1").arg(console.switchBoxVersion());
    // The version may have been read on another port than the current one: read on port 1 with
    // port 3 open, the strip ends in "(on Comm1)". It says so too when no port is open.
    if (console.versionPort() != n || !port.portOpen())
        words += QStringLiteral(" (on Comm%1)").arg(console.versionPort());
    return words;
}

void PortsFeature::open() {
    // open() returns at once and the answer comes through accepted. The dialog is deleted later,
    // from the event loop, so the handler can still read named().
    auto* dialog = new PortsDialog(
        m_settings.saved().ports, MachineSerialDevices(),
        [this](const QString& device) { return deviceTrouble(device); }, &m_assembly.form());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { save(dialog->named()); });
    dialog->open();
}

void PortsFeature::save(const std::array<QString, kLastPort + 1>& named) {
    QList<SettingChange> changes;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const auto at = static_cast<std::size_t>(n);
        if (named[at] != m_settings.saved().ports[at])
            changes.append({QStringLiteral("ports/%1").arg(n), named[at]});
    }
    // When saving fails, the settings in memory and the console's map both stay as they were.
    if (!m_settings.save(changes))
        return;
    m_settings.saved().ports = named;
    m_assembly.setPortMap(portMap());
}

} // namespace probe
