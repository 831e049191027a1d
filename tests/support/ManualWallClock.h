#pragma once

#include "ManualClock.h"
#include "link/Clock.h"

#include <chrono>

namespace probe::test {

// The wall clock pinned to the manual clock: a read's wall time says when on the line it was
// taken, kBase plus the manual clock's reading.
class ManualWallClock final : public WallClock {
  public:
    explicit ManualWallClock(ManualClock& clock) : m_clock(clock) {}
    TimePoint now() override { return at(m_clock.peek()); }
    static TimePoint at(Clock::Duration monotonic) {
        return kBase + std::chrono::duration_cast<std::chrono::system_clock::duration>(monotonic);
    }
    static inline const TimePoint kBase =
        std::chrono::sys_days{std::chrono::year{2026} / std::chrono::December / 15};

  private:
    ManualClock& m_clock;
};

} // namespace probe::test
