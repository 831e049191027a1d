#pragma once

#include "alarms/AlarmOutput.h"
#include "assembly/ProgramOptions.h"
#include "instrument/InstrumentControl.h"
#include "readings/Outputs.h"
#include "readings/TestContext.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>

namespace probe {

// Why an output asked for could not start.
enum class Refusal {
    CannotOpen,     // its file or device cannot be opened (probe-cli exits 1)
    UnusableOptions // its options cannot work at all (probe-cli exits 2, like a usage error)
};

// Where a program's outputs run, and how it tells the operator about them. The console and
// probe-cli differ only here: message boxes and notices in the window, or lines on standard
// error.
struct OutputSite {
    // An output that cannot start; the program goes on without it (the console) or ends
    // (probe-cli). Told once, before any read.
    std::function<void(const QString& why, Refusal refusal)> refused;
    // Trouble later on (a full disk, a broker gone away) and its end, once per outage; never
    // stops the caller.
    std::function<void(const QString& text)> notice;
    // Set: the same notices, named by the output that gives them ("recording", "broker"), so
    // that its end can take the place of its trouble (UiHooks::outputNotice). None: `notice`.
    std::function<void(const QString& output, const QString& text)> outputNotice;
    // Set: notices from an output's own thread are shown through this object's event loop (the
    // console's window; it must outlive the outputs). None: they are told between reads, and once
    // more when the program ends.
    QObject* noticeContext = nullptr;

    // What only the console has: the lamps' words, the trend history, and the window's side of
    // the alarms (null in probe-cli, where a raised or cleared alarm is a `notice` line).
    ReadingOutput* lampWords = nullptr;
    ReadingOutput* trendHistory = nullptr;
    AlarmFollower* alarmWindow = nullptr;
    // Where the rows go when no --record names a file: probe-cli's standard output; -1 (the
    // console): nowhere.
    int rowsWithoutFile = -1;
    // What the instrument server's *IDN? names as the model: the program's name; where it keeps
    // its serial number (the programs' state folder); and the program that takes the changes of
    // a client with the control right (the console's meter switches, probe-cli's poll; null:
    // none can be made).
    QString programName;
    QString stateFolder;
    InstrumentControl* instrumentControl = nullptr;
    // The test context that every reading takes, which a client with the control right sets
    // (null: none can).
    TestContext* testContext = nullptr;
};

// Every output of readings, registered here in the order each read reaches them: the lamps'
// words, the trend history, the recording (--record), the broker (--mqtt), the alarms of the
// settings file (with the window's side of them after the judge), the instrument server (--scpi).
// A new output is one line here (see docs/conventions.md).
Outputs BuildOutputs(const ProgramOptions& options, const OutputSite& site);

// An output the operator starts while the program runs (the console's menu), made as
// BuildOutputs makes it and added at the end of `outputs` in place of the one of its kind that
// runs. The recording into options.recordFile: when the file cannot be opened the recording that
// ran goes on. The broker of options.mqtt with options.mqttPassword: the publisher that ran ends
// (RemoveBroker), and the new one's first attempt waits for its "offline". The instrument server on
// options.scpi: the one that ran closes its clients; it goes first where it holds the very port the
// new one wants (a new one that cannot start then leaves none), otherwise once the new one listens.
// False when the new one cannot start (told through site.refused).
bool ReplaceRecording(Outputs& outputs, const ProgramOptions& options, const OutputSite& site);
bool ReplaceBroker(Outputs& outputs, const ProgramOptions& options, const OutputSite& site);
bool ReplaceInstrument(Outputs& outputs, const ProgramOptions& options, const OutputSite& site);
// The alarm file follows the recording: after a new recording starts, the alarms' changes go
// beside it; after RemoveRecording there is none.
// Ends the recording (its file closed), the broker (the publisher says "offline" first), or the
// instrument server (its clients closed), and takes it out of `outputs`; none running: nothing.
// The broker's end runs on a thread of its own (Outputs::retire), since a broker that does not
// answer holds it up to its bound: the future is ready once it has ended, and the program's end
// waits for it.
void RemoveRecording(Outputs& outputs);
std::shared_future<void> RemoveBroker(Outputs& outputs);
void RemoveInstrument(Outputs& outputs);

// The operator set other alarms (the console's menu): the alarms that run judge with `settings`
// from the next read on (AlarmJudge::setSettings); where none ran, they start as BuildOutputs
// starts them, with their file beside the recording that runs and their topics on the broker
// that runs; with no limit or bound left they end, and the window's side with them.
void ChangeAlarms(Outputs& outputs, const AlarmSettings& settings, const OutputSite& site);

} // namespace probe
