#pragma once

#include "readings/LevelRead.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace probe {

// What a recording tells about its writes.
enum class RecordingNotice {
    Failing, // a row could not be written; told once until rows go out again
    Resumed, // a row went out whole after a failure
};
using RecordingNotices = std::function<void(RecordingNotice notice, const QString& text)>;

// The recording: one CSV row (CsvRow.h) per level read, each in one write() straight to the
// operating system, so that a killed program loses no finished row and the polling loop never
// waits on a buffer of ours.
//
// A new or empty output starts with the header; a file that already holds rows is appended to
// (and one that ends in the middle of a line, cut off by a power cut, gets a line end first, so
// that the first new row stands on a line of its own). A file that starts with the six columns
// of the recordings before the test context (kSixColumnCsvHeader) is never given rows of twelve:
// the recording goes to a new file beside it instead (RecordingBeside). What a file needs is
// decided when the first row goes out, under the file's lock (flock): two recordings that start on
// one empty file write one header between them.
//
// A failed write (a full disk, an I/O error) loses its row alone: the recording tells Failing
// once and goes on trying with every later read; the first row that goes out whole tells
// Resumed. A write cut short never leaves part of a row with the next row glued onto it: a
// regular file is cut back to its last whole row (the row is lost like any failed one), and an
// output that cannot be cut back (a pipe, a terminal) gets the rest of the row in front of the
// next one, in the same write.
// The file a recording named `path` writes to: `path` itself, unless it starts with the six
// columns of the older recordings; then the first of "run-2.csv", "run-3.csv"... beside it (for
// "run.csv") that does not.
QString RecordingBeside(const QString& path);

class CsvRecorder final : public ReadingOutput {
  public:
    // Opens the file for appending, creating it when missing (or the one beside it, when it holds
    // six columns: RecordingBeside). Null, with error naming the file
    // and the reason ("Cannot record to /data/run.csv: No such file or directory"), when it
    // cannot be opened; a symbolic link under the name is refused, never followed. The opening
    // never waits, whatever sits under the name (a FIFO without a reader fails instead), and no
    // later write does either (but for the bounded wait for the lock before the first row).
    static std::unique_ptr<CsvRecorder> openFile(const QString& path, QString& error);

    // Records to a descriptor that stays the caller's and stays open (the standard output).
    // name is what notices call it.
    CsvRecorder(int fd, const QString& name);
    ~CsvRecorder() override;
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    void setNotices(RecordingNotices notices) { m_notices = std::move(notices); }
    const QString& name() const { return m_name; }
    // The file recorded to; empty for a descriptor handed in.
    QString path() const { return m_owned ? m_name : QString(); }
    // The file that was named, when it holds six columns and path() is the one beside it; empty
    // when the recording is where it was named.
    const QString& sixColumnFile() const { return m_sixColumnFile; }
    // The rows written whole since the recording began.
    long long rows() const { return m_rows; }

    void levelRead(const LevelRead& read) override;
    // The reads lost since the recording began, if any.
    QString shortfall() const override;
    // The reader of the pipe written to has gone (EPIPE: SIGPIPE is ignored, as libmosquitto
    // has it).
    bool destinationGone() const override { return m_readerGone; }

  private:
    CsvRecorder(int fd, const QString& name, bool owned, int readFd);
    bool cutBack(qsizetype written);
    void fail(const QString& reason);

    int m_fd;
    bool m_owned;
    int m_readFd; // reads the last byte of the file before the first row; -1: cannot
    QString m_name;
    QString m_sixColumnFile;
    // What must go out in front of the next row: the header, a line end, or the rest of a row
    // that was cut short.
    QByteArray m_lead;
    bool m_partRowOut = false; // the output ends in a row whose rest is m_lead
    bool m_started = false;    // a row of ours (or part of one) is in the output
    bool m_failing = false;
    long long m_lost = 0;      // rows lost since writes began to fail
    long long m_lostInAll = 0; // rows lost since the recording began
    bool m_readerGone = false;
    long long m_rows = 0; // rows written whole since the recording began
    RecordingNotices m_notices;
};

} // namespace probe
