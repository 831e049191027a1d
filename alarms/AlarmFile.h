#pragma once

#include "alarms/AlarmJudge.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace probe {

// The alarm file beside a recording (AlarmFilePath): one CSV row per change, in the recording's
// CSV (RFC 4180, UTF-8, CRLF), so that the recording's own rows stay as they are:
//
//   time,address,identity,state,from,value,unit,limit,lower,average_s,peak,stale,acknowledged
//   2026-12-15T10:41:07.123Z,05,FT71W 0505,alarm,warning,12.5,V/m,10,,0,9.7,no,no
//
//   time          when the read that made the change ended (UTC)
//   state, from   the state now and before: normal, warning, alarm or low (the same for a
//                 probe's first judgement)
//   value         what was judged, in V/m: the reading, or the RMS over average_s seconds
//   limit, lower  the probe's limit and lower bound in V/m, empty where none is set
//   peak          the worst value while in `from` (highest; lowest for low), empty after normal
//   stale         "yes" when the probe was switched off and keeps its last state
//   acknowledged  "yes" on the row that tells an acknowledgement of the state
inline constexpr char kAlarmCsvHeader[] =
    "time,address,identity,state,from,value,unit,limit,lower,average_s,peak,stale,"
    "acknowledged\r\n";

QByteArray AlarmCsvRow(const AlarmChange& change);

// Appends rows to the alarm file, each in one write(); never waits (like the recording). A
// failed write loses its row and is told once, until a row goes out again.
class AlarmFile {
  public:
    // Null, with error saying why, when the file cannot be opened; a symbolic link under the
    // name is refused, never followed, as the recording refuses one (OpenForWriting).
    static std::unique_ptr<AlarmFile> open(const QString& path, QString& error);
    ~AlarmFile();
    AlarmFile(const AlarmFile&) = delete;
    AlarmFile& operator=(const AlarmFile&) = delete;

    void setNotices(std::function<void(const QString&)> notices) { m_notices = std::move(notices); }
    void write(const AlarmChange& change);

  private:
    AlarmFile(int fd, QString path, bool empty)
        : m_fd(fd), m_path(std::move(path)), m_header(empty) {}

    int m_fd;
    QString m_path;
    bool m_header;
    bool m_failing = false;
    std::function<void(const QString&)> m_notices;
};

} // namespace probe
