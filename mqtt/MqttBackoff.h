#pragma once

#include <chrono>

namespace probe {

// The waits between attempts to reach the broker: 1 s, doubling up to 30 s, and 1 s again once a
// connection has been made, so a broker that comes back is found soon and one that stays away is
// not asked every second.
class MqttBackoff {
  public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{30};

    // The wait before the next attempt.
    std::chrono::seconds next();
    // A connection was made: the next wait is the first again.
    void reset() { m_next = kFirst; }

  private:
    std::chrono::seconds m_next = kFirst;
};

} // namespace probe
