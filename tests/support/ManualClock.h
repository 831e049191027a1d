#pragma once

#include "link/Clock.h"

namespace probe::test {

// A clock that moves only when told to, or when somebody sleeps on it. It counts how often it was
// looked at, so tests can check where a routine reads the time.
class ManualClock final : public Clock {
  public:
    Duration now() override {
        ++m_reads;
        return m_now;
    }
    void sleepFor(Duration d) override {
        if (d > Duration::zero()) {
            m_now += d;
            m_slept += d;
        }
    }
    void advance(Duration d) { m_now += d; }
    Duration peek() const { return m_now; }
    int reads() const { return m_reads; }
    Duration slept() const { return m_slept; }

  private:
    Duration m_now{std::chrono::hours(1)};
    Duration m_slept{};
    int m_reads = 0;
};

} // namespace probe::test
