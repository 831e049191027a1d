#pragma once

#include "ManualClock.h"
#include "readings/ReadContext.h"

#include <ostream>
#include <vector>

namespace probe::test {

// A source of the reading's context that notes each time the read cycle takes it: when, on the
// manual clock, for which address, and which of its settings was in force then. change() puts a
// new setting in force (the first is 0); setting n is the frequency FrequencyOf(n).
class ScriptedContext final : public ReadContextSource {
  public:
    struct Taken {
        Clock::Duration at;
        int address;
        int setting;
        bool operator==(const Taken&) const = default;
        friend void PrintTo(const Taken& t, std::ostream* os) {
            *os << "setting " << t.setting << " for " << t.address << " at " << t.at.count()
                << " ns";
        }
    };

    static double FrequencyOf(int setting) { return 1e8 * (setting + 1); }

    explicit ScriptedContext(ManualClock& clock) : m_clock(clock) {}
    ReadContext current(int address) override {
        taken.push_back({m_clock.peek(), address, m_setting});
        ReadContext context;
        context.frequencyHz = FrequencyOf(m_setting);
        return context;
    }
    void change() { ++m_setting; }

    std::vector<Taken> taken;

  private:
    ManualClock& m_clock;
    int m_setting = 0;
};

} // namespace probe::test
