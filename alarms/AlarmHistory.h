#pragma once

#include "alarms/AlarmJudge.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace probe {

// The raised and cleared alarms, as the Alarms dialog lists them: one entry per episode of a
// probe out of normal (warning, alarm or low), with the value that raised it, the worst value
// while it lasted, when it cleared, and whether the operator acknowledged it.
struct AlarmEntry {
    std::chrono::system_clock::time_point raised;
    int address = 0;
    QString identity;
    AlarmState state = AlarmState::Alarm;
    double value = 0; // what raised it, V/m
    double peak = 0;  // the worst since (highest; lowest for low), V/m
    std::optional<std::chrono::system_clock::time_point> cleared;
    bool acknowledged = false;
    int raises = 1; // the times it was raised within its episode
    // Still raised when the console last stopped: nobody saw it clear.
    bool fromEarlierRun = false;

    bool operator==(const AlarmEntry&) const = default;
};

// A probe that clears and is raised again in the same state within this time, while nobody has
// acknowledged it, goes on with the same episode: one entry with a count, one notification. A
// probe swinging about its limit is one trouble, not one for every crossing.
inline constexpr std::chrono::minutes kEpisodeQuiet{5};

class AlarmHistory {
  public:
    // The newest entries kept; older ones go.
    static constexpr std::size_t kKept = 1000;

    // Takes a change in; true when it raises a new episode (alarm or low), which the operator
    // must hear of. A raise within its episode (kEpisodeQuiet) counts in the entry it continues.
    bool add(const AlarmChange& change);
    // The latest value judged of a probe, for the peak of its open entry.
    void judged(int address, double value);
    // The operator has seen every entry of the probe; false when none was left to acknowledge.
    bool acknowledge(int address);
    const std::vector<AlarmEntry>& entries() const { return m_entries; }

    // Alarms and lows that nobody has acknowledged yet, cleared or not.
    int unacknowledged() const;
    // The newest entry of the probe that is over (cleared, or from an earlier run) and still
    // unacknowledged, alarm or low: what its panel keeps showing after its value fell back.
    const AlarmEntry* unacknowledgedAfter(int address) const;

    // The entries of an earlier run, kept for this one: those still raised then are marked so.
    void restore(std::vector<AlarmEntry> entries);

  private:
    AlarmEntry* open(int address);
    // The entry a raise of the change's state continues, if it is within its episode.
    AlarmEntry* episodeOf(const AlarmChange& change);

    std::vector<AlarmEntry> m_entries;                  // oldest first
    std::array<int, kAlarmAddresses> m_open = Closed(); // each probe's open entry, or -1

    static std::array<int, kAlarmAddresses> Closed() {
        std::array<int, kAlarmAddresses> none;
        none.fill(-1);
        return none;
    }
};

// The entries as the state folder keeps them: JSON, the times in UTC to the millisecond.
QByteArray AlarmListJson(const std::vector<AlarmEntry>& entries);
// ... and read back; nothing, with why, when the text is not such a list.
std::optional<std::vector<AlarmEntry>> ParseAlarmList(const QByteArray& json, QString& why);

} // namespace probe
