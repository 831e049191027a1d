/*
 * Passes alarm lists from the caller to a writer thread through a slot that holds one list. save()
 * fills m_pending and wakes run(), which empties the slot and writes with the mutex released, so a
 * slow disk does not hold up the next save(). m_mutex guards the slot and the flags; flush() waits
 * on them, and the destructor sets m_ending and joins. load() takes no part in this and reads the
 * file on the caller's thread.
 */
#include "console/AlarmListStore.h"

#include "link/PlainText.h"
#include "link/SmallFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace probe {

namespace {
// A thousand alarms take about 250 KiB.
constexpr qint64 kLargestList = 4 * 1024 * 1024;
} // namespace

// m_thread has to stay the last member declared: run() starts at once and uses the mutex, the
// conditions and the flags, which must exist by then.
AlarmListStore::AlarmListStore(QString path, std::function<void(const QString&)> trouble)
    : m_path(std::move(path)), m_trouble(std::move(trouble)), m_thread([this] { run(); }) {}

AlarmListStore::~AlarmListStore() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// `why` is set only when a file is there but is refused or cannot be parsed; a missing file gives
// an empty list and leaves `why` as it was.
std::vector<AlarmEntry> AlarmListStore::load(QString& why) const {
    const SmallFile file = ReadSmallFile(m_path, kLargestList);
    if (file.outcome == SmallFile::Outcome::Missing)
        return {};
    QString wrong = SmallFileRefused(file, QStringLiteral("a list of alarms"),
                                     QStringLiteral("an alarm list's"), kLargestList);
    std::optional<std::vector<AlarmEntry>> entries;
    if (wrong.isEmpty())
        entries = ParseAlarmList(file.bytes, wrong);
    if (!entries) {
        why = QStringLiteral("The alarms of earlier runs cannot be read from %1: %2")
                  .arg(PlainText(m_path), wrong);
        return {};
    }
    return std::move(*entries);
}

void AlarmListStore::save(const std::vector<AlarmEntry>& entries) {
    // Turned into JSON before the lock is taken: the writer never touches the caller's entries,
    // and the mutex is held only for a move.
    QByteArray json = AlarmListJson(entries);
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(json);
    }
    m_wake.notify_one();
}

void AlarmListStore::flush() {
    std::unique_lock lock(m_mutex);
    // Both conditions are needed: while a list is being written the slot is already empty, and
    // m_writing alone tells that the work is not finished.
    m_written.wait(lock, [this] { return !m_pending && !m_writing; });
}

void AlarmListStore::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_ending; });
        // A waiting list goes before m_ending, so one handed over just before destruction is still
        // written; the next pass finds the slot empty and returns.
        if (!m_pending)
            return; // ending, nothing left to write
        const QByteArray json = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        lock.unlock();
        QString error;
        const bool written = write(json, error);
        lock.lock();
        m_writing = false;
        // Only the first failure of a row is told: with writes failing, failing, succeeding and
        // failing, m_trouble is called for the first and the fourth.
        const bool tell = !written && !m_failing;
        m_failing = !written;
        m_written.notify_all();
        if (tell && m_trouble) {
            // The callback runs without the mutex, so it may call save() without a deadlock.
            lock.unlock();
            m_trouble(error);
            lock.lock();
        }
    }
}

bool AlarmListStore::write(const QByteArray& json, QString& error) const {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot keep the alarms in %1: the folder cannot be made")
                    .arg(PlainText(m_path));
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        error = QStringLiteral("Cannot keep the alarms in %1: %2")
                    .arg(PlainText(m_path), file.errorString().toLower());
        return false;
    }
    return true;
}

} // namespace probe
