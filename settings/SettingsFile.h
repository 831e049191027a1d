#pragma once

#include "link/PortMap.h"
#include "link/SmallFile.h"
#include "settings/SettingsPaths.h"
#include "values/AlarmSettings.h"
#include "values/DisplayLayout.h"
#include "values/DisplayUnit.h"
#include "values/LineRecovery.h"
#include "values/RecordPolicy.h"
#include "values/ScpiAllow.h"
#include "values/ScpiListen.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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

    // "PATH:LINE: what", as compilers name a place in a file ("PATH: what" for the whole file),
    // with control characters shown escaped: the path and the values come from outside.
    QString text() const;
    friend bool operator==(const SettingsProblem&, const SettingsProblem&) = default;
};

// [record]: every run records into a new file in `folder` when `automatic` is set; every
// recording syncs, rotates and writes its CSV as `policy` says (sync=, rotate=, rotate_size=,
// profile=).
struct RecordSettings {
    QString folder;
    bool automatic = false;
    RecordPolicy policy;
};

// [corrections]: the folder of the probes' correction tables; empty: none.
struct CorrectionsSettings {
    QString folder;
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

// [display]: the unit the window shows readings in, and how it lays out its panels.
struct DisplaySettings {
    DisplayUnit unit = DisplayUnit::VoltsPerMetre;
    DisplayLayout layout = DisplayLayout::Classic;
};

// What the settings files say, checked. Each section is a struct of its own; one that the
// programs learn comes as a member and a few lines in the reader.
struct Settings {
    std::array<QString, kLastPort + 1> ports; // [ports] by port number (0 unused); empty: not set
    RecordSettings record;
    CorrectionsSettings corrections;
    MqttSettings mqtt;
    ScpiSettings scpi;
    AlarmSettings alarms; // [alarms]: nothing set, no alarms
    DisplaySettings display;
    // [line] reconnect, [polling] retry_off, [scan] identity_tries: the console's recovery from a
    // line that fails for a while, all off unless set.
    LineRecovery recovery;
};

// The problems of the settings files as the operator is told them: a file of thousands of broken
// lines is told in a few dozen and a count of the rest, never line by line (a notice of 60,000
// lines kept the window from answering for many seconds while it was laid out). Each file's
// first kToldPerFile problems are told; the others are counted.
class SettingsProblems {
  public:
    static constexpr qsizetype kToldPerFile = 20;

    void add(SettingsProblem problem);
    bool isEmpty() const { return m_told.isEmpty(); }
    // In the order they were found, at most kToldPerFile of each file.
    const QList<SettingsProblem>& told() const { return m_told; }
    // Those of all files, told or not.
    qsizetype found() const;
    // What the operator reads: each problem told, then for each file with more, how many.
    QStringList lines() const;

  private:
    struct FileCount {
        QString path;
        qsizetype found = 0;
    };
    QList<SettingsProblem> m_told;
    QList<FileCount> m_files;
};

struct SettingsRead {
    Settings settings;
    SettingsProblems problems;
};

// A settings file larger than this is no settings file (a full one is a few kilobytes): it is
// not read.
constexpr qint64 kLargestSettingsFile = 1024 * 1024;

// Reads the system file and then the user's: a key in the user's file wins over the same key in
// the system's. A file that does not exist is no problem; a file that cannot be read, a line
// that is neither a [section] nor key=value, a value the programs cannot use and an unknown key
// in a section of theirs are. Keys in other sections are left alone. Whatever is named there
// that is not a regular file (a FIFO, a device, a folder), or a file larger than
// kLargestSettingsFile, is not read and is a problem of its own.
SettingsRead ReadSettings(const SettingsPaths& paths);

// Why a settings file, as ReadSmallFile found it, is not taken, in the operator's words ("it is a
// FIFO, not a file of settings", "permission denied"); empty when it is (read, or not there).
QString SettingsFileRefused(const SmallFile& file);

// Port n opens the device that [ports] names for it, where it names one; otherwise its default.
PortMap PortMapFromSettings(const Settings& settings);

// The problems as the operator is told them: what is wrong, where, and what happens now.
QString SettingsNotice(const SettingsProblems& problems);

// The file that a run started at `start` (local time) records into, in `folder`:
// "probe-console-20261215-104107.csv", or "...-104107-2.csv" (and so on) when a run of the same
// second has taken that name: every run its own file.
QString RecordFileIn(const QString& folder, const QDateTime& start);

} // namespace probe
