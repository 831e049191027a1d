#pragma once

#include "ManualClock.h"
#include "readings/ReadContext.h"

#include <ostream>
#include <vector>

namespace probe::test {

// A source of the reading's context that notes each time the read cycle takes it: when, on the
// manual clock, and which of its settings was in force then. change() puts a new setting in force
// (the first is 0).
class ScriptedContext final : public ReadContextSource {
  public:
    struct Taken {
        Clock::Duration at;
        int setting;
        bool operator==(const Taken&) const = default;
        friend void PrintTo(const Taken& t, std::ostream* os) {
            *os << "setting " << t.setting << " at " << t.at.count() << " ns";
        }
    };

    explicit ScriptedContext(ManualClock& clock) : m_clock(clock) {}
    ReadContext current() override {
        taken.push_back({m_clock.peek(), m_setting});
        return {};
    }
    void change() { ++m_setting; }

    std::vector<Taken> taken;

  private:
    ManualClock& m_clock;
    int m_setting = 0;
};

} // namespace probe::test
