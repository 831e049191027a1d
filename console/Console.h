#pragma once

#include "assembly/UiHooks.h"
#include "console/Devices.h"
#include "console/LampWords.h"
#include "link/LevelDecoding.h"
#include "link/Link.h"
#include "link/PortMap.h"
#include "readings/LevelRead.h"
#include "readings/ReadContext.h"
#include "readings/ReadCycle.h"
#include "readings/SwitchedOffProbes.h"
#include "values/LineRecovery.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace probe {

class Form1;

// The console's event handlers on the window FORM1: start-up, port choice and exit (Startup.cpp),
// the bus scan behind Start (BusScan.cpp), and the polling loop with the meter switches
// (Polling.cpp), and what gets over a line that fails for a while when the settings ask for it
// (Recovery.cpp). Everything runs on the one user-interface thread; handlers nest only where the
// scan and the polling loop run pending events.
class Console : public QObject {
    Q_OBJECT

  public:
    // What the console is handed besides its window, shared state, link and hooks.
    struct Surroundings {
        PortMap portMap;         // which device each port button opens
        ScratchFile scratchFile; // where every reading's bytes go
        WallClock& wallClock;    // stamps each read for the outputs
    };

    Console(Form1& form, ConsoleState& state, Link link, UiHooks& ui, Surroundings surroundings);

    // An output that hears of every level read, after the panel shows it (the assembly's
    // Outputs, which BuildOutputs made).
    void addReadingOutput(ReadingOutput& output) { m_outputs.push_back(&output); }
    void removeReadingOutput(ReadingOutput& output) { std::erase(m_outputs, &output); }
    // The lamps' words: the polling loop tells them which lamp asks; BuildOutputs puts them
    // first among the outputs.
    LampWords& lampWords() { return m_lampWords; }
    // What a panel's reading field shows for a reading of the probe at an address, instead of
    // the reading in the probe's own unit (the window's unit, ConsoleAlarms); null: that.
    using PanelText = std::function<QString(int address, float reading, const QString& unit)>;
    void setPanelText(PanelText text) { m_panelText = std::move(text); }
    // Where every level query takes the context in force from as it leaves; none: no context.
    void setReadContext(ReadContextSource* source) { m_readCycle.setContextSource(source); }
    // The probes' correction tables, which correct every reading and which the panels' words
    // name; none: every reading is the probe's own.
    void setCorrections(Corrections* corrections) {
        m_readCycle.setCorrections(corrections);
        m_lampWords.setCorrections(corrections);
    }

    // Start-up: before the window is first shown, then on its first activation.
    void Load(const QString& commandLine);
    void ReadVersionIntoStatus();

    // Operator events.
    void OptCommClick(int index);
    void CmdExitClick();
    void CmdStartClick();
    void ChkMeterClick(int index, bool value);
    void TimerLevTimer();

    bool pollingLoopRunning() const { return m_pollingLoopRunning; }
    // What the switch box said to the start-up version read, as plain text, and the port it was
    // read on; empty (0) before or without an answer. The window's status line says only
    // "Version Read"; the lab view's strip shows the text.
    const QString& switchBoxVersion() const { return m_switchBoxVersion; }
    int versionPort() const { return m_versionPort; }

    // Tells the operator once that the open port was lost ("COMM PORT n  Not Available"),
    // without stopping the handler that runs: the queries that follow fail at once. With
    // reconnect on, the port is then awaited (ReconnectLostPort).
    void NoticeLostPort();

    // Getting over a line that fails for a while (LineRecovery): what the settings and the menu
    // ask for, in force at once. Off, the console is exactly as without.
    void setRecovery(const LineRecovery& recovery);
    const LineRecovery& recovery() const { return m_recovery; }
    // Once a second while something waits (a lost port, a probe to switch on again), and at the
    // polling loop's event points: the port reopened when its device is back, and the probes
    // polled when it went ticked on again; the probes whose retry time is up ticked on, as the
    // operator's click on their boxes would. Each does nothing when nothing is due.
    void ReconnectLostPort();
    void RetrySwitchedOff();
    bool awaitingPort() const { return m_awaitingPort; }

  private:
    void PlacePanel(int k);
    // One step of a pass; after a failed read, the time its query was asked.
    std::optional<Clock::Duration> PollAddress(int address, bool& found);
    void TellOutputs(const LevelRead& read);
    // The box of the probe at `address` ticked as the operator would tick it (its click handler
    // runs), when it still has a panel and is not polled.
    void TickOn(int address);
    // The identity query of the scan, up to the tries set: the reply in `reply`.
    bool AskIdentity(int address, QByteArray& reply);
    void NoteSwitchedOff(int address);
    // The port was lost: with reconnect on it is awaited, and the probes it polled kept.
    void AwaitLostPort();
    void WatchRecovery(); // the once-a-second look runs while something waits

    Form1& m_form;
    ConsoleState& m_state;
    Link m_link;
    UiHooks& m_ui;
    Surroundings m_surroundings;
    ReadCycle m_readCycle{m_link, m_surroundings.wallClock};
    LampWords m_lampWords{m_form, m_state};
    std::vector<ReadingOutput*> m_outputs;
    bool m_pollingLoopRunning = false;
    PanelText m_panelText;
    QString m_switchBoxVersion;
    int m_versionPort = 0;
    LineRecovery m_recovery;
    SwitchedOffProbes m_switchedOff; // on the link's clock
    bool m_awaitingPort = false;
    std::vector<int> m_resumeOnReturn; // the addresses polled when the port went
    QTimer m_recoveryTimer;
};

// The status texts the console writes.
namespace status {
QString Spaces(int n);
QString AddressLine(const QString& lead, int address); // lead + "05" + nine spaces
} // namespace status

} // namespace probe
