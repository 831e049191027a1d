#pragma once

#include <algorithm>
#include <chrono>

namespace probesim {

// Simulator time: elapsed since the simulator was built, on the steady clock.
using SimTime = std::chrono::nanoseconds;

// 9600 baud, 8N1: a start bit, eight data bits and a stop bit, 10 bits per byte.
inline constexpr SimTime kByteTime{std::chrono::nanoseconds{1'000'000'000LL * 10 / 9600}};

// When the bytes that the console writes would have arrived over a real 9600 baud line: a pty
// hands over a whole frame at once, the line brings one byte per byte time. A byte that starts
// at t is complete (and only then seen by the switch box) at t + one byte time, and it cannot
// start before the byte ahead of it is complete.
class ArrivalModel {
  public:
    explicit ArrivalModel(bool paced) : m_paced(paced) {}

    // The completion of a byte written at `now`.
    SimTime arrive(SimTime now) {
        if (!m_paced)
            return now;
        m_lineFree = std::max(now, m_lineFree) + kByteTime;
        return m_lineFree;
    }

    void reset() { m_lineFree = SimTime{}; }

  private:
    bool m_paced;
    SimTime m_lineFree{}; // completion of the last byte on the line
};

} // namespace probesim
