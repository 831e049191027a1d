#pragma once

#include "alarms/AlarmJudge.h"
#include "readings/LevelRead.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace probe {

// The alarms as an output of readings: judges every read (AlarmJudge) and hands each change to
// its listeners (the alarm file, the broker, the window, probe-cli's standard error), in the
// order they were added. Judging costs no I/O; what a listener does with a change is its own
// affair, and changes are rare.
class AlarmOutput final : public ReadingOutput {
  public:
    using Listener = std::function<void(const AlarmChange&)>;

    explicit AlarmOutput(AlarmSettings settings) : m_judge(std::move(settings)) {}

    void addListener(Listener listener) { m_listeners.push_back(std::move(listener)); }
    // The broker's listener is one of its own, replaced when the operator changes the broker while
    // the alarms run (null: none), so that no change goes to a publisher that has ended.
    void setBrokerListener(Listener listener) { m_brokerListener = std::move(listener); }
    // The alarm file's listener, likewise: it follows the recording from file to file (null:
    // none records).
    void setFileListener(Listener listener) { m_fileListener = std::move(listener); }
    // The instrument server's listener, likewise: it follows the server the operator starts and
    // stops (null: none). A new one hears the latest change of every probe at once, so that it
    // knows what stands raised.
    void setInstrumentListener(Listener listener);
    const AlarmJudge& judge() const { return m_judge; }
    // Judges with other settings from the next read on (AlarmJudge::setSettings).
    void setSettings(AlarmSettings settings) { m_judge.setSettings(std::move(settings)); }

    void levelRead(const LevelRead& read) override;

    // The operator has seen the probe's raised state (warning, alarm or low): the listeners hear
    // the latest change again, acknowledged, and every later change that keeps that state (new
    // limits, fresh again after going stale) stays acknowledged. False when there is nothing
    // raised to acknowledge.
    bool acknowledge(int address);

  private:
    void tell(const AlarmChange& change);

    AlarmJudge m_judge;
    std::vector<Listener> m_listeners;
    Listener m_brokerListener;
    Listener m_fileListener;
    Listener m_instrumentListener;
    std::array<std::optional<AlarmChange>, kAlarmAddresses> m_latest;
};

// An output that shows the alarms (the console's window): when the alarms start, change or end,
// it is handed those that run (null: none any more) and the settings in force, and while they
// run it hears every read after they have judged it.
class AlarmFollower : public ReadingOutput {
  public:
    virtual void follow(AlarmOutput* alarms, const AlarmSettings& settings) = 0;
};

// The stem of the alarm file beside a recording: "run.csv" -> "run-alarms.csv", "run.log" ->
// "run.log-alarms.csv".
QString AlarmFilePath(const QString& recordingPath);

// probe-cli's line for a change that raises or clears an alarm or a low state, empty for any
// other: "05 alarm raised: 12.5 V/m (limit 10 V/m)", "05 alarm cleared, now warning: 9.4 V/m
// (peak 15.2 V/m)".
QString AlarmLine(const AlarmChange& change);

} // namespace probe
