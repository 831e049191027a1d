#pragma once

#include "InProcessSim.h"
#include "sim/Simulator.h"

#include <vector>

namespace probe::test {

// The probes of the outputs' benches: 02 and 04 read a constant, 03 a ramp from 1 to 2, so that
// its readings differ from read to read.
inline std::vector<probesim::ProbeConfig> BenchProbes() {
    std::vector<probesim::ProbeConfig> probes = {SimProbe(2, "FT71W 0202", 12.5),
                                                 SimProbe(3, "FT71W 0303", 0.25),
                                                 SimProbe(4, "FT71W 0404", -1.5)};
    probes[1].value.kind = probesim::Waveform::Kind::Ramp;
    probes[1].value.from = 1;
    probes[1].value.to = 2;
    return probes;
}

} // namespace probe::test
