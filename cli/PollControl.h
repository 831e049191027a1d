#pragma once

#include "instrument/InstrumentControl.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace probe {

class HandedCall;

// What the poll offers a client's calls, on the poll's own thread.
class PolledProbes {
  public:
    virtual ~PolledProbes() = default;
    virtual RouteOutcome switchPolling(std::span<const int> addresses, bool on) = 0;
    virtual bool portOpen() = 0;
};

// probe-cli's poll as the instrument server reaches it: a client's switch of the polling and the
// self-test's look at the port wait here until the poll takes them, before its next query or in
// its pause between rounds, so that they never meet a query half done.
class PollControl final : public InstrumentControl {
  public:
    RouteOutcome route(std::span<const int> addresses, bool on, CallLimit limit) override;
    ProgramCheck check(CallLimit limit) override;

    // The poll's side: runs the calls that wait, against its probes.
    void runPending(PolledProbes& probes);
    // How many calls wait to be taken (for tests that must act once a client has called).
    int waiting();

  private:
    bool handOver(std::function<void()> work, const CallLimit& limit);

    std::mutex m_mutex;
    std::deque<std::shared_ptr<HandedCall>> m_calls;
    PolledProbes* m_probes = nullptr; // while runPending runs
};

} // namespace probe
