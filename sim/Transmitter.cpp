#include "Transmitter.h"

#include <algorithm>

namespace probesim {

void Transmitter::schedule(SimTime due, std::string bytes, std::uint64_t tag) {
    if (bytes.empty())
        return;
    m_pending.emplace(due, Chunk{std::move(bytes), tag});
}

std::string_view Transmitter::ready(SimTime now, std::vector<std::uint64_t>& started) {
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        m_line.push_back(std::move(m_pending.begin()->second));
        m_pending.erase(m_pending.begin());
    }
    m_ready.clear();
    if (m_line.empty())
        return {};
    if (m_paced && m_lastByte && now < *m_lastByte + kByteTime)
        return {};
    for (Chunk& c : m_line) {
        if (!c.started && c.tag != 0)
            started.push_back(c.tag);
        c.started = true;
        if (m_paced) {
            m_ready = c.bytes.substr(c.pos, 1);
            break;
        }
        m_ready.append(c.bytes, c.pos);
    }
    return m_ready;
}

void Transmitter::sent(std::size_t count, SimTime now) {
    if (count > 0)
        m_lastByte = now;
    while (count > 0 && !m_line.empty()) {
        Chunk& c = m_line.front();
        const std::size_t take = std::min(count, c.bytes.size() - c.pos);
        c.pos += take;
        count -= take;
        if (c.pos == c.bytes.size())
            m_line.pop_front();
    }
}

std::optional<SimTime> Transmitter::nextAt() const {
    std::optional<SimTime> next;
    if (!m_line.empty())
        next = SimTime{0}; // at once
    else if (!m_pending.empty())
        next = m_pending.begin()->first;
    if (next && m_paced && m_lastByte)
        next = std::max(*next, *m_lastByte + kByteTime);
    return next;
}

void Transmitter::clear() {
    m_pending.clear();
    m_line.clear();
    m_ready.clear();
    m_lastByte.reset();
}

} // namespace probesim
