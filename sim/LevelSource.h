#pragma once

#include "sim/LineTiming.h"
#include "sim/ProbeModel.h"

#include <optional>

namespace probesim {

// Where a probe's readings come from when its value is not a waveform of its own: the chamber's
// field where the probe stands (value=field), or a recording (--replay). Asked on the
// simulator's thread, once for every level query of such a probe.
class LevelSource {
  public:
    virtual ~LevelSource() = default;

    // The reading for a level query handled at `at`; nothing: the probe stays silent, as it did
    // for a failed read of a recording.
    virtual std::optional<float> levelAt(const ProbeConfig& probe, SimTime at) = 0;
};

} // namespace probesim
