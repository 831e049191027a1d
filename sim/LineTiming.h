#pragma once

#include <algorithm>
#include <chrono>

namespace probesim {

// Simulator time: elapsed since the simulator was built, on the steady clock.
using SimTime = std::chrono::nanoseconds;

// 9600 baud, 8N1: a start bit, eight data bits and a stop bit, 10 bits per byte.
inline constexpr SimTime kByteTime{std::chrono::nanoseconds{1'000'000'000LL * 10 / 9600}};

// When the bytes that the console writes would have arrived over a real 9600 baud line: a pty
// hands over a whole frame at once, the line brings one byte per byte time.
class ArrivalModel {
  public:
    explicit ArrivalModel(bool paced) : m_paced(paced) {}

    SimTime arrive(SimTime now) {
        if (!m_paced)
            return now;
        m_last = m_started ? std::max(now, m_last + kByteTime) : now;
        m_started = true;
        return m_last;
    }

    void reset() { m_started = false; }

  private:
    bool m_paced;
    bool m_started = false;
    SimTime m_last{};
};

} // namespace probesim
