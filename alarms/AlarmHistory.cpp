#include "alarms/AlarmHistory.h"

#include <algorithm>
#include <cmath>

namespace probe {

AlarmEntry* AlarmHistory::open(int address) {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->address == address)
            return it->cleared ? nullptr : &*it;
    return nullptr;
}

void AlarmHistory::add(const AlarmChange& c) {
    AlarmEntry* entry = open(c.address);
    if (c.acknowledged) {
        if (entry)
            entry->acknowledged = true;
        return;
    }
    if (c.stale || (!c.first && c.state == c.from))
        return;
    if (entry) {
        entry->cleared = c.at;
        if (!std::isnan(c.peak))
            entry->peak = c.peak;
    }
    if (c.state == AlarmState::Normal)
        return;
    if (m_entries.size() >= kKept)
        m_entries.erase(m_entries.begin());
    m_entries.push_back({c.at, c.address, c.identity, c.state, c.value, c.value, {}, false});
}

void AlarmHistory::judged(int address, double value) {
    if (AlarmEntry* entry = open(address))
        entry->peak = entry->state == AlarmState::Low ? std::min(entry->peak, value)
                                                      : std::max(entry->peak, value);
}

} // namespace probe
