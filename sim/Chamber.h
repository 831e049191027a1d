#pragma once

#include "sim/ChamberModel.h"
#include "sim/LevelSource.h"
#include "sim/ProbeModel.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace probesim {

// What the signal generator is set to. *RST brings these back.
struct GeneratorSetting {
    double frequencyHz = 80e6;
    double levelDbm = -30;
    bool output = false;
};

// The generator's range and resolution.
inline constexpr double kLowestFrequencyHz = 9e3;
inline constexpr double kHighestFrequencyHz = 6e9;
inline constexpr double kFrequencyStepsPerHz = 100; // 0.01 Hz
inline constexpr double kLowestLevelDbm = -130;
inline constexpr double kHighestLevelDbm = 13;
inline constexpr double kLevelStepsPerDb = 100; // 0.01 dB

// The simulated chamber as it stands: the generator's setting, the antenna's polarisation and
// where each of its probes (those whose value is `field`) stands. The probes read the model's
// field there; with the output off, their floor. Thread-safe: the SCPI server sets, the bus
// reads.
class Chamber final : public LevelSource {
  public:
    explicit Chamber(const std::vector<ProbeConfig>& probes);

    std::optional<float> levelAt(const ProbeConfig& probe, SimTime at) override;

    // The generator back to its defaults, horizontal, every probe at its first point.
    void reset();

    GeneratorSetting generator() const;
    // Rounded to the generator's resolution; the range is the caller's to check.
    void setFrequency(double hz);
    void setLevel(double dbm);
    void setOutput(bool on);
    Polarisation polarisation() const;
    void setPolarisation(Polarisation polarisation);

    double meterDbm() const;      // the forward-power meter
    double amplifierGain() const; // at the frequency set

    std::vector<int> probeAddresses() const; // in address order
    std::optional<int> pointOf(int address) const;
    bool place(int address, int point); // false: no probe of the chamber there

  private:
    struct Probe {
        int firstPoint;
        int point;
        double biasDb;
    };

    mutable std::mutex m_mutex;
    GeneratorSetting m_generator;
    Polarisation m_polarisation = Polarisation::Horizontal;
    std::map<int, Probe> m_probes;
};

} // namespace probesim
