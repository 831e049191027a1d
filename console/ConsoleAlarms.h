#pragma once

#include "alarms/AlarmHistory.h"
#include "alarms/AlarmOutput.h"
#include "values/AlarmSettings.h"
#include "values/DisplayUnit.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace probe {

class AlarmListStore;
class AlarmsDialog;
class Console;
class Form1;
class TrendWindows;
struct ConsoleState;

// The alarms in the window. With a limit or bound set:
//   - each panel's reading field takes the colour of its probe's state: pale yellow for a
//     warning, orange for an alarm, pale blue for low, the button face when normal (the lamp's
//     green, grey and red keep their meaning: asking, good read, failed read);
//   - the lamp's words (its tooltip, and so what a screen reader says) end in the state:
//     "good read at 10:41:07; alarm, 12.5 V/m, limit 10 V/m";
//   - a raised alarm or low rings the bell and gives a desktop notification, once per episode
//     (AlarmHistory: a probe raised again within kEpisodeQuiet while nobody acknowledged it goes
//     on with the same one);
//   - an alarm or low that nobody has acknowledged stays marked on its panel after its value fell
//     back (an outline of its colour inside the reading field) until it is acknowledged, and
//     is counted in the menu;
//   - the list of alarms is kept in the state folder (AlarmListStore) and read at the next
//     start;
//   - a probe switched off after failed reads keeps its state, marked stale: its reading field
//     a paler shade of the state's colour, its text greyed (never the lamp's colours);
//   - the trend windows draw the limit, the warning level, the lower bound and (averaging) the
//     RMS judged;
//   - the window's menu offers "Alarms..." (dialog) and the unit (DesktopMenu).
// The alarms themselves, with the alarm file and the broker, are BuildOutputs' (StartAlarms);
// this side follows them, and lets go of them when the operator clears the last limit and bound
// (ChangeAlarms): every sign leaves the window. The reading fields, the trend windows and the
// dialog show the chosen unit ([display] unit=, or the menu); V/m leaves them as they are. With
// no limit and V/m the window is exactly as without alarms.
class ConsoleAlarms final : public AlarmFollower {
  public:
    // Where a raise is told on the desktop: a summary and a body of plain text.
    using Notify = std::function<void(const QString& summary, const QString& body)>;

    // How a probe's panel stands in the alarms: its state as judged (none before its first
    // judgement), and an alarm or low that fell back and nobody acknowledged. `words` says both
    // as the lab board does: "ALARM > 10 V/m", "LOW < 2 V/m", "WARNING, limit 10 V/m", with
    // ", stale" and ", acknowledged", and "ALARM > 10 V/m at 10:41:07, not acknowledged" (",
    // 3 times since ..." for an episode of several) for one over.
    struct PanelAlarm {
        std::optional<AlarmState> state;
        bool stale = false;
        std::optional<AlarmState> unacknowledged;
        QString words;
    };

    ConsoleAlarms(Form1& form, Console& console, TrendWindows& trendWindows,
                  const ConsoleState& state, const AlarmSettings& settings, DisplayUnit unit);
    ~ConsoleAlarms() override;
    ConsoleAlarms(const ConsoleAlarms&) = delete;
    ConsoleAlarms& operator=(const ConsoleAlarms&) = delete;

    // Replaces the desktop notification (tests).
    void setNotify(Notify notify) { m_notify = std::move(notify); }

    // The alarms that run (BuildOutputs or ChangeAlarms put this output after them; null: none
    // any more) and the settings in force.
    void follow(AlarmOutput* alarms, const AlarmSettings& settings) override;
    AlarmOutput* output() const { return m_output; }
    void levelRead(const LevelRead& read) override;

    DisplayUnit unit() const { return m_unit; }
    void setUnit(DisplayUnit unit);
    const AlarmSettings& settings() const { return m_settings; }
    const AlarmHistory& history() const { return m_history; }
    // The operator has seen the probe's alarms: its raised state (the broker and the alarm file
    // hear of it) and every entry of its list. False when nothing was left to acknowledge.
    bool acknowledge(int address);
    // Every probe's; the count acknowledged.
    int acknowledgeAll();
    PanelAlarm panelAlarm(int address) const;
    // Told after whatever changes a panel's alarm (a change, an acknowledgement): its address.
    void setPanelChanged(std::function<void(int address)> changed) {
        m_panelChanged = std::move(changed);
    }

    // Where the list is kept from run to run (null: it is not): its entries are taken in now,
    // and every change is handed to it. Why they could not be taken, empty when they could.
    QString keepListIn(AlarmListStore* store);
    void programEnds() override;

    // The Alarms dialog, made the first time and kept while the operator keeps it open; not
    // modal.
    AlarmsDialog& dialog(QWidget* parent);

    // A value in V/m as the window shows it for a probe: "12.500  dBµV/m".
    QString valueText(double voltsPerMetre, int address) const;

  private:
    void changed(const AlarmChange& change);
    void colourPanel(int address);
    void listChanged(int address);
    // A level as the panel's words say it: "10 V/m", "140 dBµV/m".
    QString levelWords(double voltsPerMetre, int address) const;
    // Every sign of the alarms off the panels: colours, and the state in the lamps' words.
    void clearPanels();
    QString stateWords(int address) const;
    ProbeUnit probeUnit(int address) const;

    Form1& m_form;
    Console& m_console;
    TrendWindows& m_trendWindows;
    const ConsoleState& m_state;
    AlarmSettings m_settings;
    DisplayUnit m_unit;
    AlarmOutput* m_output = nullptr; // the outputs' own, which go first
    AlarmHistory m_history;
    Notify m_notify;
    QPointer<AlarmsDialog> m_dialog; // open while the operator keeps it
    AlarmListStore* m_store = nullptr;
    std::function<void(int)> m_panelChanged;
    // What each panel's colour shows now, so that a state is painted once.
    struct Painted {
        int address;
        std::optional<AlarmState> state;
        bool stale;
        std::optional<AlarmState> unacknowledged;
        bool operator==(const Painted&) const = default;
    };
    std::array<std::optional<Painted>, 42> m_painted{};
};

} // namespace probe
