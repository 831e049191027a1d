// Getting over a line that fails for a while, when the settings ask for it: the lost port opened
// again when its device is back and its probes polled again, the probes that their failed reads
// switched off ticked on again after a while, and a silent address asked for its identity more
// than once.
#include "console/Console.h"

#include "console/Form1.h"
#include "link/NumberText.h"
#include "link/PortOpening.h"
#include "link/ProbeQueries.h"

#include <utility>

namespace probe {

void Console::setRecovery(const LineRecovery& recovery) {
    m_recovery = recovery;
    m_switchedOff.setRetryAfter(recovery.retryOff);
    if (!recovery.reconnect) {
        m_awaitingPort = false;
        m_resumeOnReturn.clear();
    }
    for (int a = m_state.StartAddr; a <= m_state.StopAddr; ++a)
        if (a > 0 && a < kDeviceEntries && IsPanel(m_state.Devices[a].Slot))
            m_form.setChkMeterComingBack(m_state.Devices[a].Slot, m_switchedOff.waiting(a));
    m_lampWords.setRetryOff(recovery.retryOff);
    WatchRecovery();
}

void Console::AwaitLostPort() {
    if (!m_recovery.reconnect)
        return;
    m_awaitingPort = true;
    m_resumeOnReturn.clear();
    for (int a = m_state.StartAddr; a <= m_state.StopAddr; ++a)
        if (a > 0 && a < kDeviceEntries && m_state.Devices[a].Polling != 0 &&
            IsPanel(m_state.Devices[a].Slot))
            m_resumeOnReturn.push_back(a);
    m_form.setStatusText(QStringLiteral("Waiting for COMM PORT") +
                         NumberText(m_link.port.commPort()) + QStringLiteral(" to come back"));
    WatchRecovery();
}

void Console::ReconnectLostPort() {
    // A scan under way finishes on the port as it is; the next look comes after it.
    if (!m_awaitingPort || m_form.mousePointer() == kPointerBusy)
        return;
    const QString port = QStringLiteral("COMM PORT") + NumberText(m_link.port.commPort());
    if (!ReopenPort(m_link)) {
        m_form.setStatusText(QStringLiteral("Waiting for ") + port +
                             QStringLiteral(" to come back"));
        return;
    }
    m_awaitingPort = false;
    const std::vector<int> resume = std::exchange(m_resumeOnReturn, {});
    for (const int a : resume)
        TickOn(a);
    // After the clicks, which clear the status line.
    m_form.setStatusText(
        port +
        QStringLiteral(" is back: polling %1 probe(s) again").arg(static_cast<int>(resume.size())));
    WatchRecovery();
}

void Console::NoteSwitchedOff(int address) {
    if (m_recovery.retryOff.count() <= 0)
        return;
    m_switchedOff.switchedOff(address, m_link.clock.now());
    if (IsPanel(m_state.Devices[address].Slot))
        m_form.setChkMeterComingBack(m_state.Devices[address].Slot, true);
    WatchRecovery();
}

void Console::RetrySwitchedOff() {
    if (m_switchedOff.empty() || m_form.mousePointer() == kPointerBusy)
        return;
    for (const int a : m_switchedOff.takeDue(m_link.clock.now()))
        TickOn(a);
    WatchRecovery();
}

void Console::TickOn(int address) {
    if (address < m_state.StartAddr || address > m_state.StopAddr || address <= 0 ||
        address >= kDeviceEntries)
        return;
    const DeviceRec& e = m_state.Devices[address];
    if (!IsPanel(e.Slot) || e.Polling != 0)
        return;
    const int slot = e.Slot;
    m_form.setChkMeterComingBack(slot, false);
    m_form.setChkMeterValue(slot, true);
    ChkMeterClick(slot, true);
}

bool Console::AskIdentity(int address, QByteArray& reply) {
    const QByteArray stored = reply;
    bool answered = QueryProbe(m_link, m_state.AddrPrefix, "?v", reply);
    NoticeLostPort();
    const int tries = m_recovery.identityTries;
    for (int tried = 1; !answered && tried < tries && m_link.port.portOpen(); ++tried) {
        m_form.setStatusText(QStringLiteral("Checking ") + TwoDigitAddress(address) +
                             QStringLiteral(" again (%1 of %2)").arg(tried + 1).arg(tries));
        // An event point between the tries, as after each address: a silent address asked many
        // times keeps Exit and the port buttons working. What ran there may have set the prefix.
        m_form.runPendingEvents();
        m_state.AddrPrefix = '#' + TwoDigitAddress(address).toLatin1();
        reply = stored;
        answered = QueryProbe(m_link, m_state.AddrPrefix, "?v", reply);
        NoticeLostPort();
    }
    return answered;
}

void Console::WatchRecovery() {
    const bool waiting = m_awaitingPort || !m_switchedOff.empty();
    if (waiting && !m_recoveryTimer.isActive())
        m_recoveryTimer.start();
    else if (!waiting)
        m_recoveryTimer.stop();
}

} // namespace probe
