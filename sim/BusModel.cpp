/*
 * Works out what a simulated bus sends back for one command: no reply, or one whose pieces may be
 * empty for silence. answer() finds the probe by address, draws the drop and then the fault, and
 * for a level query reads the probe's own waveform or the shared source. Drops and chaos share one
 * seeded generator, so the order of calls shapes the results too.
 */
#include "sim/BusModel.h"

#include <iterator>
#include <stdexcept>

namespace probesim {

BusModel::BusModel(std::string versionText, const std::vector<ProbeConfig>& probes,
                   double chaosShare, std::uint64_t seed, LevelSource* levels)
    : m_versionText(std::move(versionText)), m_chaosShare(chaosShare), m_rng(seed),
      m_levels(levels) {
    for (const ProbeConfig& p : probes)
        setProbe(p);
}

std::optional<Reply> BusModel::answer(const Command& command, SimTime at) {
    const auto it = m_probes.find(command.address);
    if (it == m_probes.end()) {
        // The box itself answers only the version query at its own address.
        if (command.address != kBoxAddress || command.kind != Command::Kind::Identity)
            return std::nullopt;
        return Reply{Reply::Kind::Version, command.address, {{{}, m_versionText}}};
    }
    const ProbeConfig& probe = it->second;
    const bool isLevel = command.kind == Command::Kind::Level;
    Reply reply{isLevel ? Reply::Kind::Level : Reply::Kind::Identity, probe.address, {}};
    // Drawn before the fault, which is drawn even for a dropped reply: skipping or swapping either
    // would shift later results for the same seed.
    reply.dropped = draw(probe.dropShare);
    const FaultSetup fault = faultFor(probe);
    if (isLevel) {
        const std::optional<float> level = levelOf(probe, at);
        // A missing reading is recorded as 0 with unheard set and no pieces, which keeps it apart
        // from a true 0.
        reply.value = level.value_or(0.0f);
        reply.unheard = !level;
        reply.fault = fault.kind;
        if (!reply.dropped && level)
            reply.pieces = shapeLevelReply(levelReply(reply.value), fault, probe.delay);
    } else {
        // Only Silent affects an identity reply; under another fault it goes out whole and reports
        // None.
        reply.fault = fault.kind == FaultKind::Silent ? FaultKind::Silent : FaultKind::None;
        if (!reply.dropped && reply.fault == FaultKind::None)
            reply.pieces = {{probe.delay, identityReply(probe)}};
    }
    return reply;
}

void BusModel::setProbe(const ProbeConfig& probe) {
    // Checked before the probe is stored, so levelOf can use m_levels without a null test.
    if (probe.value.fromSource() && !m_levels)
        throw std::invalid_argument("probe " + twoDigits(probe.address) + " reads " +
                                    probe.value.describe() + ", but nothing gives it");
    m_probes[probe.address] = probe;
}

std::optional<float> BusModel::levelOf(const ProbeConfig& probe, SimTime at) {
    if (probe.value.fromSource())
        return m_levels->levelAt(probe, at);
    return probe.value.at(at);
}

bool BusModel::removeProbe(int address) {
    return m_probes.erase(address) > 0;
}

std::vector<ProbeConfig> BusModel::probes() const {
    std::vector<ProbeConfig> list;
    for (const auto& [address, probe] : m_probes)
        list.push_back(probe);
    return list;
}

bool BusModel::draw(double share) {
    // A share of 0 takes no number from the generator, so it leaves the sequence as it was.
    if (share <= 0)
        return false;
    return std::uniform_real_distribution<double>{0.0, 1.0}(m_rng) < share;
}

FaultSetup BusModel::faultFor(const ProbeConfig& probe) {
    if (probe.fault.kind != FaultKind::None || !draw(m_chaosShare))
        return probe.fault;
    FaultSetup chaos;
    const auto pick =
        std::uniform_int_distribution<std::size_t>{0, std::size(kAllFaults) - 1}(m_rng);
    chaos.kind = kAllFaults[pick];
    return chaos;
}

} // namespace probesim
