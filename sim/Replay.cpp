/*
 * Sorts a recording's reads into one list of steps per address, all on a clock that starts at the
 * file's first read, and answers a query by binary search in its address's list. The constructor
 * fills everything but the start time, which levelAt sets, so probes() and length() work before
 * any query.
 */
#include "sim/Replay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace probesim {

Replay::Replay(const Recording& recording, double speed) : m_speed(speed) {
    std::int64_t first = 0;
    std::int64_t latest = 0;
    for (const RecordedRead& read : recording.reads) {
        if (m_readCount++ == 0)
            first = latest = read.timeUs;
        // latest never falls, which keeps each list sorted as upper_bound needs: reads at 10, 8
        // and 12 us become steps 0, 0 and 2.
        latest = std::max(latest, read.timeUs);
        m_steps[read.address].push_back({latest - first, read.reading});
        m_identities.emplace(read.address, read.identity);
    }
    m_lastUs = latest - first;
}

std::optional<float> Replay::levelAt(const ProbeConfig& probe, SimTime at) {
    const auto it = m_steps.find(probe.address);
    if (it == m_steps.end())
        return std::nullopt;
    // A query for an address without reads has returned by now, so it does not start the clock.
    if (!m_start)
        m_start = at;
    const double sinceStartUs = std::chrono::duration<double, std::micro>(at - *m_start).count();
    const auto dueUs = static_cast<std::int64_t>(std::floor(sinceStartUs * m_speed));
    const std::vector<Step>& steps = it->second;
    // The last step due; the first while none is.
    auto next = std::upper_bound(steps.begin(), steps.end(), dueUs,
                                 [](std::int64_t t, const Step& s) { return t < s.sinceFirstUs; });
    return next == steps.begin() ? steps.front().reading : std::prev(next)->reading;
}

std::vector<ProbeConfig> Replay::probes() const {
    std::vector<ProbeConfig> list;
    for (const auto& [address, identity] : m_identities) {
        ProbeConfig p;
        p.address = address;
        p.ident = identity;
        p.value.kind = Waveform::Kind::Recorded;
        list.push_back(p);
    }
    return list;
}

SimTime Replay::length() const {
    return std::chrono::duration_cast<SimTime>(
        std::chrono::duration<double, std::micro>(static_cast<double>(m_lastUs) / m_speed));
}

} // namespace probesim
