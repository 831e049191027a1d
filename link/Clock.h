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

} // namespace probe
