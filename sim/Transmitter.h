#pragma once

#include "LineTiming.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// The outgoing side of the line. Chunks wait until they are due, then queue on the line in the
// order they fell due. Unpaced, everything on the line goes out at once; paced, one byte leaves
// per byte time and never two closer together, so a new reply waits behind one still going out.
class Transmitter {
  public:
    explicit Transmitter(bool paced) : m_paced(paced) {}

    // tag (not 0) comes back from ready() when the chunk's first byte is about to leave.
    void schedule(SimTime due, std::string bytes, std::uint64_t tag = 0);

    // The bytes that may be written now (at most one when paced). Tags of chunks whose first byte
    // is among them are appended to `started`. Call sent() with what was really written.
    std::string_view ready(SimTime now, std::vector<std::uint64_t>& started);
    void sent(std::size_t count, SimTime now);

    // The earliest time at which ready() gives bytes; nothing when there is nothing to send.
    std::optional<SimTime> nextAt() const;

    void clear();

  private:
    struct Chunk {
        std::string bytes;
        std::uint64_t tag = 0;
        std::size_t pos = 0;
        bool started = false;
    };

    bool m_paced;
    std::multimap<SimTime, Chunk> m_pending; // equal times keep their order
    std::deque<Chunk> m_line;
    std::string m_ready;
    std::optional<SimTime> m_lastByte;
};

} // namespace probesim
