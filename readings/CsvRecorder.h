#pragma once

#include "link/Clock.h"
#include "readings/CsvRow.h"
#include "readings/LevelRead.h"
#include "values/RecordPolicy.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace probe {

// What a recording tells about its writes.
enum class RecordingNotice {
    Failing, // a row could not be written, synced, or a file started or closed; told once until
             // that works again
    Resumed, // it works again
};
using RecordingNotices = std::function<void(RecordingNotice notice, const QString& text)>;

// How a recording writes, beside where: its policy (sync, rotation, profile), the zone of its
// local times, and the clocks. Null clocks are the system's.
struct RecordingSetup {
    RecordPolicy policy;
    QTimeZone zone = QTimeZone::systemTimeZone();
    WallClock* wallClock = nullptr; // the hours and days a file rotates on, the files' names
    Clock* clock = nullptr;         // when a sync is due
    // True: the recording's own thread syncs, rotates on time and closes files. False: the owner
    // calls tick() (tests, with their clocks).
    bool ownThread = true;
    // The sync of a file's rows (fdatasync). Tests put a failing one in its place.
    std::function<int(int fd)> syncFile;
};

// The recording: one CSV row (CsvRow.h) per level read, each in one write() straight to the
// operating system, so that a killed program loses no finished row and the polling loop never
// waits on a buffer of ours.
//
// A new or empty output starts with the header; a file that already holds rows is appended to
// (and one that ends in the middle of a line, cut off by a power cut, gets a line end first, so
// that the first new row stands on a line of its own). What a file needs is decided when the first
// row goes out, under the file's lock (flock): two recordings that start on one empty file write
// one header between them. A file that starts with the six columns of the recordings before the
// test context (kSixColumnCsvHeader, in either profile) is never given rows of twelve: the
// recording goes to a new file beside it instead (RecordingBeside).
//
// A failed write (a full disk, an I/O error) loses its row alone: the recording tells Failing
// once and goes on trying with every later read; the first row that goes out whole tells
// Resumed. A write cut short never leaves part of a row with the next row glued onto it: a
// regular file is cut back to its last whole row (the row is lost like any failed one), and an
// output that cannot be cut back (a pipe, a terminal) gets the rest of the row in front of the
// next one, in the same write.
//
// A power cut loses what the kernel holds. The recording's own thread syncs (fdatasync) a
// regular file as its policy says, off the polling loop: every row as it is written (row), or
// 0.9 s after the first row not yet synced (second), so that each row is on the disk within a
// second while a sync takes less than a tenth of one; none leaves it to the kernel. A sync that
// fails is told at once and its rows counted as ones that may be lost.
//
// A recording that rotates writes a file at a time into the folder of its name, "run.csv" giving
// "run-20261215-104107.csv.part" while written (the header at once), and starts the next on the
// hour or at midnight (local time, even when no row comes) or before a row that would take a
// file past its size. The file it leaves is closed on the recording's thread (ClosedRecording.h):
// synced, renamed "run-20261215-104107.csv", its folder synced, and its checksum beside it.
// The file a recording named `path` writes to: `path` itself, unless it starts with the six
// columns of the older recordings; then the first of "run-2.csv", "run-3.csv"... beside it (for
// "run.csv") that does not.
QString RecordingBeside(const QString& path);

class CsvRecorder final : public ReadingOutput {
  public:
    // Opens the file for appending, creating it when missing (a recording that rotates: its
    // first file; one that does not, and is named on a file of six columns: the one beside it).
    // Null, with error naming the file and the reason ("Cannot record to /data/run.csv: No such
    // file or directory"), when it cannot be opened; a symbolic link under the name is refused,
    // never followed, and so is a file that holds a recording in the other profile. The opening
    // never waits, whatever sits under the name (a FIFO without a reader fails instead), and no
    // later write does either (but for the bounded wait for the lock before the first row).
    static std::unique_ptr<CsvRecorder> openFile(const QString& path, QString& error,
                                                 RecordingSetup setup = {});

    // Records to a descriptor that stays the caller's and stays open (the standard output), in
    // the setup's profile; a regular file is synced as the setup says, nothing rotates.
    // name is what notices call it.
    CsvRecorder(int fd, const QString& name, RecordingSetup setup = {});
    // Closes what is open as the recording's end does (a file that rotates gets its checksum).
    ~CsvRecorder() override;
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    // With a context, what the recording's thread tells is shown through the context's event
    // loop (the console's window; it must outlive the recorder); without one, it is told with the
    // next read and at the end.
    void setNotices(RecordingNotices notices, QObject* context = nullptr);
    // The file written now ("...csv.part" while a rotated file is open), or the descriptor's
    // name.
    QString name() const;
    // The file the recording was asked for (the one beside it, when that holds six columns);
    // empty for a descriptor handed in.
    QString path() const { return m_path; }
    // The file that was named, when it holds six columns and path() is the one beside it; empty
    // when the recording is where it was named.
    const QString& sixColumnFile() const { return m_sixColumnFile; }
    // The rows written whole since the recording began.
    long long rows() const { return m_rows; }
    // The syncs done so far that succeeded, and the files closed with their checksums.
    long long syncs() const;
    long long filesClosed() const;

    void levelRead(const LevelRead& read) override;
    // Ends the recording at once: what is written is synced, the file that rotates closed.
    void programEnds() override;
    // The reads lost since the recording began, and those whose sync failed, if any.
    QString shortfall() const override;
    // The reader of the pipe written to has gone (EPIPE: SIGPIPE is ignored, as libmosquitto
    // has it).
    bool destinationGone() const override { return m_readerGone; }

    // Does what is due at the clocks' time: the next file on the hour or at midnight, a sync, the
    // closing of the files left. The recording's own thread calls it; a test may.
    void tick();

  private:
    struct File;
    class Relay;

    CsvRecorder(const QString& path, RecordingSetup setup);
    std::unique_ptr<File> openRotated(std::chrono::system_clock::time_point start, QString& error);
    void begin(std::unique_ptr<File> file);
    Clock::Duration monotonicNow() const;
    std::chrono::system_clock::time_point wallNow() const;
    void run();
    bool rotateIfDue(qint64 rowBytes, QStringList& failing, QStringList& resumed);
    bool syncDue(Clock::Duration now) const;
    void syncNow(QStringList& failing, QStringList& resumed);
    void closeFile(File& file, QStringList& failing);
    void finish();
    void writeRow(const QByteArray& row, QStringList& failing, QStringList& resumed);
    bool cutBack(File& file, qsizetype written);
    void tellHere(const QStringList& failing, const QStringList& resumed);

    RecordingSetup m_setup;
    CsvFormat m_format;
    QString m_path;
    QString m_sixColumnFile;
    std::shared_ptr<Relay> m_relay;

    // The file written and the files left to close; the row counts of the loop's side.
    mutable std::mutex m_mutex;
    std::unique_ptr<File> m_file;
    QString m_name; // m_file's path, kept after the end
    std::vector<std::unique_ptr<File>> m_left;
    std::chrono::system_clock::time_point m_retryOpening{};
    bool m_openingFails = false;
    bool m_syncFails = false;
    long long m_syncs = 0;
    long long m_closed = 0;
    long long m_unsyncedLost = 0;   // rows whose sync failed
    long long m_unsyncedOutage = 0; // of them, since syncs began to fail
    bool m_finished = false;

    // The polling loop's alone.
    bool m_failing = false;
    long long m_lost = 0;      // rows lost since writes began to fail
    long long m_lostInAll = 0; // rows lost since the recording began
    bool m_readerGone = false;
    long long m_rows = 0; // rows written whole since the recording began

    std::mutex m_tickMutex; // one tick at a time
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_urgent = false; // a row to sync (row) or a file to close
    std::thread m_thread;
};

} // namespace probe
