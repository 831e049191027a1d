#pragma once

#include "sim/ProbeModel.h"
#include "sim/Simulator.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// A bad command line; what() says what is wrong in words a technician understands.
class OptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SimOptions {
    SimConfig config;
    bool help = false;              // -h, --help
    bool version = false;           // --version: the program's own, not the box's (--box-version)
    std::optional<int> chamberPort; // --chamber PORT: the generator and meter on SCPI; 0 a free one
    bool chamberTruth = false;      // --chamber-truth: print the chamber's verdicts and end
    double truthEcVm = 18;          // --truth-ec: the calibration field they are for
    std::string replayFile;         // --replay RECORDING
    double replaySpeed = 1;         // --speed X
};

// The arguments after the program's name. Throws OptionError.
SimOptions parseOptions(const std::vector<std::string>& args);

// One probe: "03,ident=FT71W 0312,value=12.5,delay=5ms,fault=split:pieces=2,gap=30ms".
// Settings of a waveform or a fault follow it directly, after a ":" and then commas.
ProbeConfig parseProbeSetup(std::string_view setup);

// "250ms", "0.4s", "800us".
std::chrono::nanoseconds parseDuration(std::string_view text);

// The preset of --demo: five probes in 01..10, one silent and one slowly changing.
std::vector<ProbeConfig> demoProbes();

std::string helpText();

} // namespace probesim
