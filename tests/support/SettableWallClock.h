#pragma once

#include "link/Clock.h"

#include <atomic>
#include <chrono>

namespace probe::test {

// A wall clock that shows what the test sets it to, to a recording's own thread as well.
class SettableWallClock final : public WallClock {
  public:
    explicit SettableWallClock(TimePoint at) : m_now(at.time_since_epoch().count()) {}
    TimePoint now() override { return TimePoint(TimePoint::duration(m_now.load())); }
    void set(TimePoint at) { m_now = at.time_since_epoch().count(); }
    void advance(TimePoint::duration by) { m_now += by.count(); }

  private:
    std::atomic<TimePoint::rep> m_now;
};

} // namespace probe::test
