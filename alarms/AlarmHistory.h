#pragma once

#include "alarms/AlarmJudge.h"

#include <chrono>
#include <optional>
#include <vector>

namespace probe {

// The raised and cleared alarms of this run, as the Alarms dialog lists them: one entry per
// time a probe left normal (warning, alarm or low), with the value that raised it, the worst
// value while it lasted, when it cleared, and whether the operator acknowledged it.
struct AlarmEntry {
    std::chrono::system_clock::time_point raised;
    int address = 0;
    QString identity;
    AlarmState state = AlarmState::Alarm;
    double value = 0; // what raised it, V/m
    double peak = 0;  // the worst since (highest; lowest for low), V/m
    std::optional<std::chrono::system_clock::time_point> cleared;
    bool acknowledged = false;
};

class AlarmHistory {
  public:
    // The newest entries kept; older ones go.
    static constexpr std::size_t kKept = 1000;

    void add(const AlarmChange& change);
    // The latest value judged of a probe, for the peak of its open entry.
    void judged(int address, double value);
    const std::vector<AlarmEntry>& entries() const { return m_entries; }

  private:
    AlarmEntry* open(int address);

    std::vector<AlarmEntry> m_entries; // oldest first
};

} // namespace probe
