#pragma once

#include "sim/Fault.h"
#include "sim/FrameParser.h"
#include "sim/LevelSource.h"
#include "sim/ProbeModel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace probesim {

// What the bus sends back for one command: nothing, or pieces due some time after the command.
struct Reply {
    enum class Kind { Version, Identity, Level };
    Kind kind;
    int address;
    std::vector<ReplyPiece> pieces; // empty: silence
    FaultKind fault = FaultKind::None;
    bool dropped = false; // the drop share took this one
    bool unheard = false; // its LevelSource gave no reading (a failed read of a recording)
    float value = 0.0f;   // level replies: the value the reply carries (or would have)
};

// The switch box and its probes: decides every reply. Not thread-safe; the simulator serialises.
class BusModel {
  public:
    static constexpr int kBoxAddress = 0;

    // chaosShare 0 turns chaos off; otherwise that share of replies from probes without a fault
    // of their own gets a random one. The seed makes drops and chaos repeatable. `levels` gives
    // the readings of the probes whose value is a field or a recording; it must outlive the bus,
    // and there must be one when such a probe is on it (std::invalid_argument).
    BusModel(std::string versionText, const std::vector<ProbeConfig>& probes, double chaosShare,
             std::uint64_t seed, LevelSource* levels = nullptr);

    // Nothing for an address where neither the box nor a probe listens.
    std::optional<Reply> answer(const Command& command, SimTime at);

    void setProbe(const ProbeConfig& probe); // adds or replaces by address
    bool removeProbe(int address);
    std::vector<ProbeConfig> probes() const;

  private:
    bool draw(double share);
    FaultSetup faultFor(const ProbeConfig& probe);
    std::optional<float> levelOf(const ProbeConfig& probe, SimTime at);

    std::string m_versionText;
    std::map<int, ProbeConfig> m_probes;
    double m_chaosShare;
    std::mt19937_64 m_rng;
    LevelSource* m_levels;
};

} // namespace probesim
