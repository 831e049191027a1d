#pragma once

#include "link/Clock.h"

#include <atomic>
#include <chrono>

namespace probe::test {

// A wall clock that shows what the test sets, to a recording's own thread as well.
class ManualWallClock final : public WallClock {
  public:
    explicit ManualWallClock(TimePoint at) : m_now(at.time_since_epoch().count()) {}
    TimePoint now() override { return TimePoint(TimePoint::duration(m_now.load())); }
    void set(TimePoint at) { m_now = at.time_since_epoch().count(); }
    void advance(TimePoint::duration by) { m_now += by.count(); }

  private:
    std::atomic<TimePoint::rep> m_now;
};

} // namespace probe::test
