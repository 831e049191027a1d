/*
 * Moves chunks from m_pending, sorted by due time, to m_line, and offers the bytes whose time has
 * come. ready() leaves positions and m_lineFree alone, so bytes not confirmed through sent() are
 * offered again. The view it returns points into m_ready and holds until the next ready() or
 * clear().
 */
#include "sim/Transmitter.h"

#include <algorithm>

namespace probesim {

void Transmitter::schedule(SimTime due, std::string bytes, std::uint64_t tag) {
    if (bytes.empty())
        return;
    m_pending.emplace(due, Chunk{due, std::move(bytes), tag});
}

std::string_view Transmitter::ready(SimTime now, std::vector<std::uint64_t>& started) {
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        m_line.push_back(std::move(m_pending.begin()->second));
        m_pending.erase(m_pending.begin());
    }
    m_ready.clear();
    SimTime lineFree = m_lineFree;
    for (Chunk& c : m_line) {
        for (std::size_t i = c.pos; i < c.bytes.size(); ++i) {
            const SimTime at = byteAt(c, lineFree);
            if (handedOver(at) > now)
                return m_ready;
            if (!c.started && c.tag != 0)
                started.push_back(c.tag);
            c.started = true;
            m_ready += c.bytes[i];
            lineFree = at;
        }
    }
    return m_ready;
}

void Transmitter::sent(std::size_t count) {
    while (count > 0 && !m_line.empty()) {
        Chunk& c = m_line.front();
        // Repeats the time ready() worked out for this byte, so a late write does not shift the
        // bytes behind it.
        m_lineFree = byteAt(c, m_lineFree);
        ++c.pos;
        --count;
        if (c.pos == c.bytes.size())
            m_line.pop_front();
    }
}

std::optional<SimTime> Transmitter::nextAt() const {
    if (!m_line.empty())
        return handedOver(byteAt(m_line.front(), m_lineFree));
    // Counts only with an empty line, since pending chunks queue behind it.
    if (!m_pending.empty())
        return handedOver(byteAt(m_pending.begin()->second, m_lineFree));
    return std::nullopt;
}

void Transmitter::clear() {
    m_pending.clear();
    m_line.clear();
    m_ready.clear();
    m_lineFree = SimTime{};
}

} // namespace probesim
