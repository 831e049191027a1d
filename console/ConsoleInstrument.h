#pragma once

#include "console/Devices.h"
#include "instrument/InstrumentControl.h"

#include <QObject>

#include <atomic>
#include <functional>

#include <optional>
#include <span>
#include <vector>

namespace probe {

class CommPort;
class Console;
class Form1;

// The console as the instrument server reaches it: a client's switch of the polling is a click
// on the probe's meter box (ChkMeterClick, the box ticked or cleared in the window), run on the
// window's thread at the polling loop's event point, or at once when the loop is idle. While a
// scan runs the handler's own guard (the busy pointer) keeps every box as it is.
class ConsoleInstrument final : public QObject, public InstrumentControl {
    Q_OBJECT

  public:
    ConsoleInstrument(Console& console, Form1& form, ConsoleState& state, CommPort& port)
        : m_console(console), m_form(form), m_state(state), m_port(port) {}

    RouteOutcome route(std::span<const int> addresses, bool on, CallLimit limit) override;
    ProgramCheck check(CallLimit limit) override;

    // How many calls are handed to the window's thread and not yet taken by it (for tests that
    // must act once a client has called).
    int waiting() const { return m_waiting.load(); }

  private:
    // Runs `work` on the window's thread, and waits for it up to the limit.
    bool runOnWindowThread(std::function<void()> work, const CallLimit& limit);
    // On the window's thread.
    RouteOutcome switchPolling(const std::vector<int>& addresses, bool on);
    // The panel that shows the address in the range of the last scan, as a meter click finds it.
    std::optional<int> panelOf(int address) const;

    Console& m_console;
    Form1& m_form;
    ConsoleState& m_state;
    CommPort& m_port;
    std::atomic<int> m_waiting{0};
};

} // namespace probe
