#pragma once

#include "readings/LevelRead.h"
#include "values/AlarmSettings.h"

#include <QString>

#include <array>
#include <chrono>
#include <deque>
#include <optional>

namespace probe {

// A probe's state against its limits. Low is the immunity test's trouble: a field that fell
// below the level it must hold.
enum class AlarmState { Normal, Warning, Alarm, Low };

// The bus addresses the alarms know, 0 to 100.
inline constexpr int kAlarmAddresses = 101;

// "normal", "warning", "alarm" or "low", as the broker, the alarm file and the window say it.
QString AlarmStateWord(AlarmState state);

// True for the states someone must hear of: alarm and low.
inline bool IsRaised(AlarmState state) {
    return state == AlarmState::Alarm || state == AlarmState::Low;
}

// The boundaries of one probe (V/m; none where not set) and the hysteresis as a fraction.
struct AlarmBounds {
    std::optional<double> limit;
    std::optional<double> warning;
    std::optional<double> lower;
    double hysteresis = 0.05;
};

// The state a value puts a probe in, coming from `current`. A state is entered at its boundary
// (alarm and warning at or above it, low below it) and left only past the boundary by the
// hysteresis, a share of the boundary itself: with a limit of 10 V/m and 5 %, an alarm raised at
// 10.0 clears below 9.5. Hysteresis rather than a hold time: it raises at once, adds no timer,
// and a reading that hovers at a boundary stays in one state instead of flipping with the noise
// once the hold runs out. NaN is not a level: the state stays.
AlarmState NextAlarmState(AlarmState current, double value, const AlarmBounds& bounds);

// What the outputs hear of: a probe's first judgement, a change of state, or its going stale
// (switched off after failed reads: it keeps its state, marked stale) and fresh again.
struct AlarmChange {
    std::chrono::system_clock::time_point at; // the read's time
    int address = 0;
    QString identity;
    AlarmState state = AlarmState::Normal;
    AlarmState from = AlarmState::Normal; // the state before; the same for a first judgement
    bool first = false;
    bool stale = false;
    double value = 0; // what was judged, V/m: the reading, or the RMS over the average
    // The worst value while in `from` (the highest, or the lowest for low), when `from` was not
    // normal; NaN otherwise.
    double peak = 0;
    std::optional<double> limit;
    std::optional<double> lower;
    double averageSeconds = 0;
    // Someone has acknowledged the raised state (AlarmOutput); the judge never sets it.
    bool acknowledged = false;
};

// Judges every read of every probe against the settings. Pure: no clock but the reads' own
// times, no I/O. With average=0 a reading is judged on its own; with average=N the RMS of the
// good readings of the last N seconds (the mean of the squares, then the root), this one
// included: a warm-up shorter than N uses what it has. A failed read changes nothing; the read
// that switches a probe off marks it stale; a NaN reading is not a level and changes nothing.
class AlarmJudge {
  public:
    explicit AlarmJudge(AlarmSettings settings);

    const AlarmSettings& settings() const { return m_settings; }
    // Judges every read from now on against `settings`. Each probe keeps its state, its peak
    // and the readings of its average's window: the next good read is judged from that state
    // (so the hysteresis of a state that goes on still holds), and a probe whose limits or
    // average changed hands on that read as a change even when its state stays, so that the
    // file and the broker say the new limits. A longer average fills up as a warm-up does, a
    // shorter one lets the older readings go at that read; no average empties the window.
    void setSettings(AlarmSettings settings);

    // The change this read makes, if any.
    std::optional<AlarmChange> judge(const LevelRead& read);

    // What a probe stands at (nothing before its first judgement).
    struct Status {
        AlarmState state;
        bool stale;
        double value; // the last value judged, V/m
    };
    std::optional<Status> status(int address) const;

  private:
    struct Sample {
        std::chrono::system_clock::time_point at;
        double square;
    };
    struct Probe {
        bool judged = false;
        bool stale = false;
        bool rebound = false; // the settings changed since its last judgement
        AlarmState state = AlarmState::Normal;
        double value = 0;
        double peak = 0;
        AlarmBounds bounds;
        // The average's window, oldest first, with the sum of its finite squares and a count of
        // its infinite ones.
        std::deque<Sample> window;
        double sum = 0;
        int infinite = 0;
    };

    double averaged(Probe& p, std::chrono::system_clock::time_point at, double value);
    AlarmChange changeOf(const Probe& p, const LevelRead& read) const;

    AlarmSettings m_settings;
    std::chrono::system_clock::duration m_average;
    std::array<Probe, kAlarmAddresses> m_probes;
};

} // namespace probe
