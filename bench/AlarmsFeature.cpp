// The alarms as the console attaches them (ConsoleOutputs): a limit, a warning share and a lower
// bound on every probe, each read judged on its own, its lamp's words given the state.
#include "Features.h"

#include "ConsoleOutputs.h"
#include "ConsoleRig.h"

#include <stdexcept>

namespace probe::bench {

namespace {

class AlarmsOn final : public Feature::On {
  public:
    AlarmsOn(ConsoleRig& rig, const ConsoleCommandLine& line)
        : m_outputs(rig.assembly(), line, {}) {}

  private:
    ConsoleOutputs m_outputs;
};

} // namespace

Feature AlarmsFeature() {
    ConsoleCommandLine line;
    // The bench's probes climb from their address by 10 V/m every 10 s and start again: those above
    // 30 cross the warning and the limit, and their fields change colour, in every period.
    line.alarms.alarms.limit = 40;
    line.alarms.alarms.warningPercent = 80;
    line.alarms.alarms.lower = 0.001;
    return {"alarms", "with alarms on every probe (limit, warning, lower bound)", 0.99,
            std::chrono::milliseconds(0),
            [line](ConsoleRig& rig) { return std::make_unique<AlarmsOn>(rig, line); }};
}

} // namespace probe::bench
