/*
 * Turns alarm changes into CSV rows and appends them through a file descriptor that the object
 * owns and closes. Opening finds out whether the file still needs its header; the first write puts
 * header and row into one buffer, and a write that goes out whole settles that need. Write
 * failures go to the notices callback instead of the caller, one message for each unbroken run of
 * them.
 */
#include "alarms/AlarmFile.h"

#include "link/OpenForWriting.h"
#include "readings/CsvRow.h"
#include "readings/ReadingFields.h"

#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {

namespace {

// NaN becomes an empty cell: that is how a change says it has no peak.
QString CsvNumber(double v) {
    return std::isnan(v) ? QString() : ShortestReading(static_cast<float>(v));
}

QString Optional(const std::optional<double>& v) {
    return v ? CsvNumber(*v) : QString();
}

QString YesNo(bool b) {
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

QByteArray AlarmCsvRow(const AlarmChange& c) {
    // The order must match the columns of kAlarmCsvHeader.
    const QStringList fields{
        ReadTimeText(c.at),
        QStringLiteral("%1").arg(c.address, 2, 10, QLatin1Char('0')),
        CsvField(CsvTextCell(c.identity)),
        AlarmStateWord(c.state),
        AlarmStateWord(c.from),
        ShortestReading(static_cast<float>(c.value)),
        kReadingUnit,
        Optional(c.limit),
        Optional(c.lower),
        QString::number(c.averageSeconds),
        CsvNumber(c.peak),
        YesNo(c.stale),
        YesNo(c.acknowledged),
    };
    return fields.join(QLatin1Char(',')).toUtf8() + kCsvLineEnd;
}

std::unique_ptr<AlarmFile> AlarmFile::open(const QString& path, QString& error) {
    QString why;
    const int fd = OpenForWriting(path, WriteMode::Append, why);
    if (fd < 0) {
        error = QStringLiteral("Cannot write the alarms to %1: %2").arg(path, why);
        return nullptr;
    }
    struct stat st {};
    // What cannot be examined or is not a regular file counts as empty, so it gets the header too.
    const bool empty = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0;
    return std::unique_ptr<AlarmFile>(new AlarmFile(fd, path, empty));
}

AlarmFile::~AlarmFile() {
    ::close(m_fd);
}

void AlarmFile::write(const AlarmChange& change) {
    const QByteArray row =
        (m_header ? QByteArray(kAlarmCsvHeader) : QByteArray()) + AlarmCsvRow(change);
    ssize_t n;
    // A signal that interrupts the call before a byte is written is no failure: the same row is
    // tried again.
    do
        n = ::write(m_fd, row.constData(), static_cast<std::size_t>(row.size()));
    while (n < 0 && errno == EINTR);
    if (n == row.size()) {
        m_header = false;
        m_failing = false;
        return;
    }
    if (!m_failing && m_notices)
        m_notices(QStringLiteral("Cannot write to the alarm file %1: %2. The alarms go on.")
                      .arg(m_path, n < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                         : QStringLiteral("only part of a row was written")));
    m_failing = true;
}

} // namespace probe
