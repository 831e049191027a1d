#pragma once

#include <atomic>
#include <chrono>
#include <span>

namespace probe {

// How long a client's call may wait for the program's thread: until the deadline, or until the
// server stops (its clients are being closed).
struct CallLimit {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* stopping = nullptr;
};

// How a switch of the polling that a client asked for went.
enum class RouteOutcome {
    Switched,    // every probe listed is switched as asked (those that were already, untouched)
    ScanRunning, // a scan runs: the meter boxes take no click now, nothing changed
    NotListed,   // an address is no probe of the last scan: nothing changed
    NoAnswer,    // the program's thread did not take it within the limit: nothing changed
};

// What the instrument's self-test found of the program.
struct ProgramCheck {
    bool answered = false; // its thread ran the check within the limit
    bool portOpen = false;
};

// The program that polls, as the instrument reaches it: the console's window or probe-cli's
// poll implements it. Called on a client's thread; each call runs on the program's own thread
// at its next event point (at once when it is idle), and the client waits for it up to the
// limit. A call the program has not started by then never runs.
class InstrumentControl {
  public:
    virtual ~InstrumentControl() = default;
    // Switches the polling of these probes on (ROUTe:CLOSe) or off (ROUTe:OPEN) as their meter
    // switches do, all of them or none.
    virtual RouteOutcome route(std::span<const int> addresses, bool on, CallLimit limit) = 0;
    virtual ProgramCheck check(CallLimit limit) = 0;
};

} // namespace probe
