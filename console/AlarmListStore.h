#pragma once

#include "alarms/AlarmHistory.h"
#include "readings/LevelRead.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace probe {

// The list of alarms kept from run to run, in the console's state folder
// ($XDG_STATE_HOME/probe-console/alarms.json): read once as the console starts, written anew after
// each change on a thread of its own, so that the polling loop never waits for the disk. Each
// write goes to a new file that then takes the old one's place (QSaveFile, synced before the
// rename): a crash or a full disk leaves the list before or the list after, never half of one.
// Only the newest list waits to be written; one written over by a newer before its turn is never
// written at all. Among the console's outputs it takes no reading: it is there to write what
// waits before the program ends.
class AlarmListStore final : public ReadingOutput {
  public:
    // `trouble` hears, on the writer's thread, why a list could not be written (once until one
    // is written again).
    AlarmListStore(QString path, std::function<void(const QString&)> trouble);
    // Writes what still waits, then ends the thread.
    ~AlarmListStore() override;
    AlarmListStore(const AlarmListStore&) = delete;
    AlarmListStore& operator=(const AlarmListStore&) = delete;

    const QString& path() const { return m_path; }
    // The list kept, empty when there is none yet; why it cannot be taken in `why` (a list that
    // cannot be read is left as it is until the next write replaces it).
    std::vector<AlarmEntry> load(QString& why) const;
    // Hands the list on to be written.
    void save(const std::vector<AlarmEntry>& entries);
    // Waits until what was handed on is written: at the program's end, and for the tests.
    void flush();

    void levelRead(const LevelRead&) override {}
    void programEnds() override { flush(); }

  private:
    void run();
    bool write(const QByteArray& json, QString& error) const;

    const QString m_path;
    std::function<void(const QString&)> m_trouble;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::optional<QByteArray> m_pending;
    bool m_writing = false;
    bool m_ending = false;
    bool m_failing = false;
    std::thread m_thread;
};

} // namespace probe
