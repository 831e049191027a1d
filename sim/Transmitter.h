#pragma once

#include "sim/LineTiming.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// The outgoing side of the line. Chunks wait until they are due, then queue on the line in the
// order they fell due. Unpaced, everything on the line goes out at once. Paced, the line carries
// one byte per byte time: byte k of a chunk (k = 0, 1, ...) is complete, and only then handed to
// the console, at start + (k + 1) byte times, where start is when the chunk is due and the line
// is free. The times are the line's own, not the times bytes were really written: a caller that
// comes late gets every byte that is due at once, and never one before its time.
//
// With a USB latency the bytes also pass a USB-serial adapter's chip on their way: a short reply
// waits in it until the chip's latency timer next runs out, and the timer runs out every period
// since the simulator started (the chip sends a packet each period, with data or without).
// Replies are far below the chip's buffer of 62 bytes, which would go at once when full.
class Transmitter {
  public:
    explicit Transmitter(bool paced, SimTime usbLatency = SimTime{0})
        : m_byteTime(paced ? kByteTime : SimTime{0}), m_usbLatency(usbLatency) {}

    // tag (not 0) comes back from ready() when the chunk's first byte is about to leave.
    void schedule(SimTime due, std::string bytes, std::uint64_t tag = 0);

    // The bytes that may be written at `now`. Tags of chunks whose first byte is among them are
    // appended to `started`. Call sent() with how many were really written.
    std::string_view ready(SimTime now, std::vector<std::uint64_t>& started);
    void sent(std::size_t count);

    // The earliest time at which ready() gives bytes; nothing when there is nothing to send.
    std::optional<SimTime> nextAt() const;

    void clear();

  private:
    struct Chunk {
        SimTime due{};
        std::string bytes;
        std::uint64_t tag = 0;
        std::size_t pos = 0;
        bool started = false;
    };

    // When the next byte of `c` is complete, the line having been free since `lineFree`.
    SimTime byteAt(const Chunk& c, SimTime lineFree) const {
        return std::max(c.due, lineFree) + m_byteTime;
    }

    // When a byte complete on the line at `at` reaches the console.
    SimTime handedOver(SimTime at) const {
        if (m_usbLatency <= SimTime{0})
            return at;
        return (at + m_usbLatency - SimTime{1}) / m_usbLatency * m_usbLatency;
    }

    SimTime m_byteTime;
    SimTime m_usbLatency;
    std::multimap<SimTime, Chunk> m_pending; // equal times keep their order
    std::deque<Chunk> m_line;
    std::string m_ready;
    SimTime m_lineFree{}; // completion of the last byte sent
};

} // namespace probesim
