/*
 * Keeps the switch-off times alone and adds the delay when asked, so a changed delay also applies
 * to probes already waiting.
 */
#include "readings/SwitchedOffProbes.h"

#include <algorithm>

namespace probe {

void SwitchedOffProbes::setRetryAfter(Clock::Duration after) {
    m_after = std::max(after, Clock::Duration::zero());
    if (m_after == Clock::Duration::zero())
        m_off.clear();
}

void SwitchedOffProbes::switchedOff(int address, Clock::Duration at) {
    if (m_after > Clock::Duration::zero())
        m_off[address] = at;
}

std::optional<Clock::Duration> SwitchedOffProbes::nextDue() const {
    std::optional<Clock::Duration> next;
    for (const auto& [address, at] : m_off)
        if (!next || at + m_after < *next)
            next = at + m_after;
    return next;
}

std::vector<int> SwitchedOffProbes::takeDue(Clock::Duration now) {
    std::vector<int> due;
    for (auto it = m_off.begin(); it != m_off.end();) {
        // The same bound as nextDue(): switched off at 10 s with a delay of 60 s, a probe is due
        // from 70 s on, 70 itself included.
        if (now - it->second >= m_after) {
            due.push_back(it->first);
            it = m_off.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

} // namespace probe
