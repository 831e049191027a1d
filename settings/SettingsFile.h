#pragma once

#include "link/PortMap.h"
#include "settings/SettingsPaths.h"
#include "values/AlarmSettings.h"
#include "values/DisplayUnit.h"
#include "values/ScpiAllow.h"
#include "values/ScpiListen.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace probe {

// Something in a settings file that the programs cannot use. What it concerns keeps its default.
struct SettingsProblem {
    QString path;
    int line = 0; // from 1; 0 when it concerns the file as a whole
    QString what;

    // "PATH:LINE: what", as compilers name a place in a file.
    QString text() const;
    friend bool operator==(const SettingsProblem&, const SettingsProblem&) = default;
};

// [record]: every run records into a new file in `folder` when `automatic` is set.
struct RecordSettings {
    QString folder;
    bool automatic = false;
};

// [mqtt]: the broker that readings are published to. Never a password: that is the keyring's,
// or the environment's.
struct MqttSettings {
    QString url;
    QString topic;
    QString caFile;
};

// The longest idle limit [scpi] idle= takes: a week.
inline constexpr std::chrono::seconds kLongestScpiIdle{7 * 24 * 3600};

// [scpi]: where the instrument server listens, none (no key, or an empty value): it does not;
// the clients it takes, none named: every one; those that may change something, none named:
// nobody. How long a session may idle before it is closed (none: for ever, the default), and
// whether a server beyond loopback announces itself on the network (mDNS).
struct ScpiSettings {
    std::optional<ScpiListen> listen;
    ScpiAllowList allow;
    ScpiAllowList control = ScpiAllowList::Nobody();
    std::optional<std::chrono::seconds> idle;
    bool announce = true;
};

// [display]: the unit the window shows readings in.
struct DisplaySettings {
    DisplayUnit unit = DisplayUnit::VoltsPerMetre;
};

// What the settings files say, checked. Each section is a struct of its own; one that the
// programs learn comes as a member and a few lines in the reader.
struct Settings {
    std::array<QString, kLastPort + 1> ports; // [ports] by port number (0 unused); empty: not set
    RecordSettings record;
    MqttSettings mqtt;
    ScpiSettings scpi;
    AlarmSettings alarms; // [alarms]: nothing set, no alarms
    DisplaySettings display;
};

struct SettingsRead {
    Settings settings;
    QList<SettingsProblem> problems;
};

// Reads the system file and then the user's: a key in the user's file wins over the same key in
// the system's. A file that does not exist is no problem; a file that cannot be read, a line
// that is neither a [section] nor key=value, a value the programs cannot use and an unknown key
// in a section of theirs are. Keys in other sections are left alone.
SettingsRead ReadSettings(const SettingsPaths& paths);

// Port n opens the device that [ports] names for it, where it names one; otherwise its default.
PortMap PortMapFromSettings(const Settings& settings);

// The problems as the operator is told them: what is wrong, where, and what happens now.
QString SettingsNotice(const QList<SettingsProblem>& problems);

// The file that a run started at `start` (local time) records into, in `folder`:
// "probe-console-20261215-104107.csv", or "...-104107-2.csv" (and so on) when a run of the same
// second has taken that name: every run its own file.
QString RecordFileIn(const QString& folder, const QDateTime& start);

} // namespace probe
