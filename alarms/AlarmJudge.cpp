/*
 * Judges reads one at a time and reports a change only when there is something to tell. judge()
 * filters out reads that carry no level, averages the value if the settings ask for it, passes it
 * with the probe's state to NextAlarmState and builds the change from what the probe held before
 * and holds now. Everything remembered lies in one Probe per address. setSettings() fills in the
 * bounds that judge() uses, and the constructor goes through it too, so that m_average and the
 * bounds are set before the first read.
 */
#include "alarms/AlarmJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace probe {

namespace {

// Taking a square out of the running sum that dwarfs what is left loses the rest to rounding:
// the sum is added up again from the window.
constexpr double kCancellation = 1e6;

double Worse(AlarmState state, double peak, double value) {
    return state == AlarmState::Low ? std::min(peak, value) : std::max(peak, value);
}

} // namespace

QString AlarmStateWord(AlarmState state) {
    switch (state) {
    case AlarmState::Normal:
        return QStringLiteral("normal");
    case AlarmState::Warning:
        return QStringLiteral("warning");
    case AlarmState::Alarm:
        return QStringLiteral("alarm");
    case AlarmState::Low:
        return QStringLiteral("low");
    }
    return {};
}

// The limit is tried first, then the warning, then the lower bound, so the first that holds wins.
// With limit 10, warning 8 and 5 %, an alarm that falls to 9.4 is below 9.5 and becomes a warning.
AlarmState NextAlarmState(AlarmState current, double v, const AlarmBounds& b) {
    if (std::isnan(v))
        return current;
    const double keep = 1 - b.hysteresis;
    if (b.limit) {
        if (v >= *b.limit || (current == AlarmState::Alarm && v >= *b.limit * keep))
            return AlarmState::Alarm;
    }
    if (b.warning) {
        // An alarm counts as above the warning too, so a steep fall still gets the warning's
        // hysteresis: with warning 8 and 5 %, 7.7 coming from alarm is a warning, coming from
        // normal it is normal.
        const bool above = current == AlarmState::Alarm || current == AlarmState::Warning;
        if (v >= *b.warning || (above && v >= *b.warning * keep))
            return AlarmState::Warning;
    }
    // Here the hysteresis lies above the bound: with 10 and 5 %, low begins below 10 and ends at
    // 10.5.
    if (b.lower) {
        if (v < *b.lower || (current == AlarmState::Low && v < *b.lower * (1 + b.hysteresis)))
            return AlarmState::Low;
    }
    return AlarmState::Normal;
}

AlarmJudge::AlarmJudge(AlarmSettings settings) {
    setSettings(std::move(settings));
}

void AlarmJudge::setSettings(AlarmSettings settings) {
    // Compared before m_settings is replaced below.
    const bool averageChanged = settings.averageSeconds != m_settings.averageSeconds;
    m_settings = std::move(settings);
    m_average = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(m_settings.averageSeconds));
    for (int a = 0; a < int(m_probes.size()); ++a) {
        Probe& p = m_probes[a];
        AlarmBounds b;
        b.limit = m_settings.limitFor(a);
        b.warning = m_settings.warningFor(a);
        b.lower = m_settings.lowerFor(a);
        b.hysteresis = m_settings.hysteresisPercent / 100;
        const bool changed = averageChanged || b.limit != p.bounds.limit ||
                             b.warning != p.bounds.warning || b.lower != p.bounds.lower ||
                             b.hysteresis != p.bounds.hysteresis;
        p.bounds = b;
        // Stays set until the next judged read, even if a second call brings the old limits back.
        // A probe not yet judged needs no mark, since its first judgement is reported anyway.
        p.rebound = p.rebound || (p.judged && changed);
        if (m_average == std::chrono::system_clock::duration::zero()) {
            p.window.clear();
            p.sum = 0;
            p.infinite = 0;
        }
    }
}

// The RMS over the window that ends at this reading. Needs an average above zero, which judge()
// checks.
double AlarmJudge::averaged(Probe& p, std::chrono::system_clock::time_point at, double value) {
    // A clock set back would hold old readings in the window for too long: start afresh.
    if (!p.window.empty() && at < p.window.back().at) {
        p.window.clear();
        p.sum = 0;
        p.infinite = 0;
    }
    const double square = value * value;
    p.window.push_back({at, square});
    // Infinite squares are only counted: taking infinity out of an infinite sum would leave NaN
    // for good.
    if (std::isinf(square))
        ++p.infinite;
    else
        p.sum += square;
    bool recount = false;
    // No test for empty is needed, as the sample just added is newer than the cut. With 10
    // seconds, a reading exactly 10 seconds old goes.
    while (p.window.front().at <= at - m_average) {
        const double gone = p.window.front().square;
        p.window.pop_front();
        if (std::isinf(gone)) {
            --p.infinite;
        } else {
            p.sum -= gone;
            // When a square of 1e8 leaves and 25 remains, 1e8 exceeds 1e6 * 25, so the sum is
            // built anew.
            recount = recount || gone > kCancellation * p.sum;
        }
    }
    if (recount) {
        p.sum = 0;
        for (const Sample& s : p.window)
            if (!std::isinf(s.square))
                p.sum += s.square;
    }
    if (p.infinite > 0)
        return std::numeric_limits<double>::infinity();
    // Rounding can leave the sum slightly below zero, and the root of that would be NaN.
    return std::sqrt(std::max(p.sum, 0.0) / double(p.window.size()));
}

std::optional<AlarmChange> AlarmJudge::judge(const LevelRead& read) {
    if (read.address < 0 || read.address >= int(m_probes.size()))
        return std::nullopt;
    Probe& p = m_probes[read.address];
    if (read.status == ReadStatus::Failed)
        return std::nullopt;
    if (read.status == ReadStatus::Off) {
        // Only the first such read of a judged probe is a change; a good read makes it fresh
        // again.
        if (!p.judged || p.stale)
            return std::nullopt;
        p.stale = true;
        AlarmChange change = changeOf(p, read);
        // changeOf() leaves the peak at 0, which would pass for a measured one.
        change.peak = std::numeric_limits<double>::quiet_NaN();
        return change;
    }
    if (std::isnan(read.value))
        return std::nullopt;
    // To the millisecond, as the recording writes the time: its rows judged again give the same
    // states.
    const double value =
        m_average > std::chrono::system_clock::duration::zero()
            ? averaged(p, std::chrono::floor<std::chrono::milliseconds>(read.ended), read.value)
            : double(read.value);
    const AlarmState next = NextAlarmState(p.state, value, p.bounds);
    // The old values are copied before the probe is overwritten, because the change reports the
    // state that was left and its peak.
    const bool first = !p.judged;
    const bool wasStale = p.stale;
    const bool rebound = p.rebound;
    const AlarmState from = p.state;
    const double peak = p.peak;
    p.value = value;
    p.judged = true;
    p.stale = false;
    p.rebound = false;
    // The same state widens the peak and is silent, unless the probe was stale or its settings
    // changed. A first judgement or a new state starts the peak afresh.
    if (!first && next == from) {
        p.peak = Worse(from, p.peak, value);
        if (!wasStale && !rebound)
            return std::nullopt;
    } else {
        p.state = next;
        p.peak = value;
    }
    AlarmChange change = changeOf(p, read);
    change.first = first;
    change.from = first ? next : from;
    // An alarm judged at 12, 15.2 and then 9.4, now a warning, reports 15.2; the 9.4 begins the
    // warning's own peak.
    change.peak = first || from == AlarmState::Normal || next == from
                      ? std::numeric_limits<double>::quiet_NaN()
                      : peak;
    return change;
}

// Describes the probe as it stands, so it must be called after the probe is updated. `from` equals
// the state here, and judge() replaces it where it differs.
AlarmChange AlarmJudge::changeOf(const Probe& p, const LevelRead& read) const {
    AlarmChange c;
    c.at = read.ended;
    c.address = read.address;
    c.identity = read.identity;
    c.state = p.state;
    c.from = p.state;
    c.stale = p.stale;
    c.value = p.value;
    c.limit = p.bounds.limit;
    c.lower = p.bounds.lower;
    c.averageSeconds = m_settings.averageSeconds;
    return c;
}

std::optional<AlarmJudge::Status> AlarmJudge::status(int address) const {
    if (address < 0 || address >= int(m_probes.size()) || !m_probes[address].judged)
        return std::nullopt;
    const Probe& p = m_probes[address];
    return Status{p.state, p.stale, p.value};
}

} // namespace probe
