#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace probe {

// What the alarms judge against, from the settings file's [alarms] group:
//
//   [alarms]
//   limit=10          alarm at or above 10 V/m, every probe
//   limit.05=3.5      probe 05's own limit (two digits); "off": probe 05 has none
//   warning=80        warning at or above 80 % of the probe's limit
//   lower=2           "low" below 2 V/m, every probe (an amplifier that folds back)
//   lower.07=off      probe 07's own lower bound, or none
//   average=360       judge the RMS of the last 360 s of readings; 0 (the default): each reading
//   hysteresis=5      a state is left only 5 % (of its boundary) past the boundary (default 5)
//
// Limits and bounds are in V/m whatever unit the window shows.
struct AlarmSettings {
    std::optional<double> limit;
    std::optional<double> lower;
    // A probe's own limit or bound; an empty one exempts the probe from the global value.
    std::map<int, std::optional<double>> probeLimits;
    std::map<int, std::optional<double>> probeLowers;
    std::optional<double> warningPercent;
    double averageSeconds = 0;
    double hysteresisPercent = 5;

    // Anything to judge at all; with nothing, the console is exactly as without alarms.
    bool any() const;
    std::optional<double> limitFor(int address) const;
    std::optional<double> lowerFor(int address) const;
    // The level of the warning for a probe: the warning share of its limit.
    std::optional<double> warningFor(int address) const;
};

// The group's keys and values as the file gives them, in order. A key or value that does not
// make sense is left out, and why goes to problems ("[alarms] limit=ten: not a number").
AlarmSettings ParseAlarmSettings(const std::vector<std::pair<QString, QString>>& keys,
                                 QStringList& problems);

// ParseAlarmSettings in its two steps, for a reader that names the line of each problem: one key
// and its value taken into `settings` (why not, when it makes no sense: empty when taken), and
// after every key, what the group as a whole cannot mean (a warning without a limit; empty when
// nothing).
QString TakeAlarmSetting(AlarmSettings& settings, const QString& key, const QString& value);
QString AlarmSettingsTrouble(const AlarmSettings& settings);

// The settings as the group's keys and values (ParseAlarmSettings reads them back as they are):
// what differs from the defaults only, numbers in their shortest form ("3.5"), a probe without
// a limit of its own as "off".
std::map<QString, QString> AlarmSettingsKeys(const AlarmSettings& settings);

} // namespace probe
