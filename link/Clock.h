#pragma once

#include <chrono>

namespace probe {

// A monotonic clock for waits and pauses: elapsed time only, so a wait across midnight or a
// change of the wall clock ends as it should. Tests inject a manual one.
class Clock {
  public:
    using Duration = std::chrono::nanoseconds;
    virtual ~Clock() = default;
    virtual Duration now() = 0;
    virtual void sleepFor(Duration d) = 0;
};

class SteadyClock final : public Clock {
  public:
    Duration now() override;
    void sleepFor(Duration d) override;
};

// The wall clock that stamps readings for the operator's records. Tests pin it.
class WallClock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~WallClock() = default;
    virtual TimePoint now() = 0;
};

class SystemWallClock final : public WallClock {
  public:
    TimePoint now() override { return std::chrono::system_clock::now(); }
};

} // namespace probe
