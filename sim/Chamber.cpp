/*
 * Holds the state of a simulated test chamber and turns it into readings through the model's
 * functions. The setters change the generator, the polarisation and the probes' points; levelAt,
 * meterDbm and amplifierGain compute from the current values at each call, so no derived value can
 * go stale. One mutex guards this state. It is not recursive, so a method that holds it must not
 * call another that locks it.
 */
#include "sim/Chamber.h"

#include <cmath>
#include <stdexcept>

namespace probesim {

Chamber::Chamber(const std::vector<ProbeConfig>& probes) {
    for (const ProbeConfig& p : probes) {
        if (p.value.kind != Waveform::Kind::Field)
            continue;
        const std::optional<int> point = pointFromName(p.value.point);
        if (!point)
            throw std::invalid_argument("probe " + twoDigits(p.address) + " stands at " +
                                        p.value.point + ", not a point from A1 to D4");
        // The point is kept twice: the first copy stays for reset(), the second moves with
        // place().
        m_probes[p.address] = {*point, *point, p.fieldBiasDb()};
    }
}

std::optional<float> Chamber::levelAt(const ProbeConfig& probe, SimTime) {
    std::lock_guard lock(m_mutex);
    const auto it = m_probes.find(probe.address);
    double field = 0;
    // With the output off the field stays 0, and probeReadingVm then gives its floor, whatever the
    // bias.
    if (m_generator.output && it != m_probes.end())
        field = fieldVm(it->second.point, m_generator.frequencyHz, m_polarisation,
                        forwardDbm(m_generator.levelDbm, m_generator.frequencyHz));
    return static_cast<float>(probeReadingVm(field, it == m_probes.end() ? 0 : it->second.biasDb));
}

void Chamber::reset() {
    std::lock_guard lock(m_mutex);
    m_generator = {};
    m_polarisation = Polarisation::Horizontal;
    for (auto& [address, probe] : m_probes)
        probe.point = probe.firstPoint;
}

GeneratorSetting Chamber::generator() const {
    std::lock_guard lock(m_mutex);
    return m_generator;
}

void Chamber::setFrequency(double hz) {
    std::lock_guard lock(m_mutex);
    // Rounded as a count of steps: 100.004 Hz is 10000.4 steps, which becomes 10000 and so 100 Hz.
    m_generator.frequencyHz = std::round(hz * kFrequencyStepsPerHz) / kFrequencyStepsPerHz;
}

void Chamber::setLevel(double dbm) {
    std::lock_guard lock(m_mutex);
    m_generator.levelDbm = std::round(dbm * kLevelStepsPerDb) / kLevelStepsPerDb;
}

void Chamber::setOutput(bool on) {
    std::lock_guard lock(m_mutex);
    m_generator.output = on;
}

Polarisation Chamber::polarisation() const {
    std::lock_guard lock(m_mutex);
    return m_polarisation;
}

void Chamber::setPolarisation(Polarisation polarisation) {
    std::lock_guard lock(m_mutex);
    m_polarisation = polarisation;
}

double Chamber::meterDbm() const {
    std::lock_guard lock(m_mutex);
    // Off gives the floor itself; on, powerMeterDbm adds the floor's power to the forward power,
    // so the reading does not fall below it.
    if (!m_generator.output)
        return kMeterFloorDbm;
    return powerMeterDbm(forwardDbm(m_generator.levelDbm, m_generator.frequencyHz));
}

double Chamber::amplifierGain() const {
    std::lock_guard lock(m_mutex);
    return amplifierGainDb(m_generator.frequencyHz);
}

std::vector<int> Chamber::probeAddresses() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> list;
    for (const auto& [address, probe] : m_probes)
        list.push_back(address);
    return list;
}

std::optional<int> Chamber::pointOf(int address) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_probes.find(address);
    if (it == m_probes.end())
        return std::nullopt;
    return it->second.point;
}

bool Chamber::place(int address, int point) {
    std::lock_guard lock(m_mutex);
    const auto it = m_probes.find(address);
    if (it == m_probes.end())
        return false;
    // The point is stored as given, so the caller must pass a valid index.
    it->second.point = point;
    return true;
}

} // namespace probesim
