#pragma once

#include "link/Clock.h"

#include <map>
#include <optional>
#include <vector>

namespace probe {

// The probes that their own failed reads switched off (the read cycle's rule), and when, for
// switching them on again after a time ([polling] retry_off, probe-cli --retry-off): a flaky
// probe is then never lost for the night. A probe switched on or off by anyone else (the
// operator's box, a scan) is forgotten. The console and probe-cli's poll keep one each, on the
// link's clock.
class SwitchedOffProbes {
  public:
    // How long after its switch-off a probe is due; zero: never (and every one is forgotten).
    void setRetryAfter(Clock::Duration after);
    Clock::Duration retryAfter() const { return m_after; }

    // The probe at `address` was switched off by its failed reads at `at`; nothing when no retry
    // is set.
    void switchedOff(int address, Clock::Duration at);
    void forget(int address) { m_off.erase(address); }
    void clear() { m_off.clear(); }

    bool waiting(int address) const { return m_off.count(address) != 0; }
    bool empty() const { return m_off.empty(); }
    // When the next one is due; none while none waits.
    std::optional<Clock::Duration> nextDue() const;
    // Those due at `now`, by address, each forgotten as it is handed out.
    std::vector<int> takeDue(Clock::Duration now);

  private:
    Clock::Duration m_after{};
    std::map<int, Clock::Duration> m_off; // address: when it was switched off
};

} // namespace probe
