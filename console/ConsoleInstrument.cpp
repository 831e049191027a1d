#include "console/ConsoleInstrument.h"

#include "console/Console.h"
#include "console/Form1.h"
#include "instrument/HandedCall.h"
#include "link/CommPort.h"

#include <memory>

namespace probe {

bool ConsoleInstrument::runOnWindowThread(std::function<void()> work, const CallLimit& limit) {
    auto call = std::make_shared<HandedCall>(std::move(work));
    QMetaObject::invokeMethod(
        this,
        [this, call] {
            --m_waiting;
            call->run();
        },
        Qt::QueuedConnection);
    // Counted once the call is in the window's queue, so that whoever sees it counted knows the
    // next event point takes it. (The window's thread may take it first: the count then passes
    // through -1 back to 0.)
    ++m_waiting;
    return call->await(limit);
}

RouteOutcome ConsoleInstrument::route(std::span<const int> addresses, bool on, CallLimit limit) {
    const std::vector<int> listed(addresses.begin(), addresses.end());
    RouteOutcome outcome = RouteOutcome::NoAnswer;
    // The work runs before the wait ends or never (HandedCall): what it writes is still here.
    if (!runOnWindowThread([&] { outcome = switchPolling(listed, on); }, limit))
        return RouteOutcome::NoAnswer;
    return outcome;
}

ProgramCheck ConsoleInstrument::check(CallLimit limit) {
    ProgramCheck found;
    found.answered = runOnWindowThread([&] { found.portOpen = m_port.portOpen(); }, limit);
    return found;
}

std::optional<int> ConsoleInstrument::panelOf(int address) const {
    if (address < m_state.StartAddr || address > m_state.StopAddr || address < 0 ||
        address >= kDeviceEntries)
        return std::nullopt;
    const int slot = m_state.Devices[address].Slot;
    if (slot < 0 || slot >= kPanels)
        return std::nullopt;
    return slot;
}

RouteOutcome ConsoleInstrument::switchPolling(const std::vector<int>& addresses, bool on) {
    if (m_form.mousePointer() == kPointerBusy) {
        // A click now changes no record (the handler's guard); the boxes stay as they are.
        m_console.ChkMeterClick(panelOf(addresses.front()).value_or(0), on);
        return RouteOutcome::ScanRunning;
    }
    std::vector<int> panels;
    for (const int a : addresses) {
        const std::optional<int> panel = panelOf(a);
        if (!panel)
            return RouteOutcome::NotListed;
        panels.push_back(*panel);
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // A box already as asked is not clicked.
        if ((m_state.Devices[addresses[i]].Polling != 0) == on)
            continue;
        m_form.setChkMeterValue(panels[i], on);
        m_console.ChkMeterClick(panels[i], on);
    }
    return RouteOutcome::Switched;
}

} // namespace probe
