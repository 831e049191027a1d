#include "readings/CsvRecorder.h"

#include "link/OpenForWriting.h"
#include "readings/CsvRow.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {

namespace {

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One write, again when a signal came before anything was written.
ssize_t WriteOnce(int fd, const QByteArray& bytes) {
    ssize_t n;
    do
        n = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (n < 0 && errno == EINTR);
    return n;
}

// What a fresh output needs in front of its first row: the header when it holds nothing (or is
// a stream, which starts with this program), a line end when a regular file stops in the middle
// of a line. readFd reads the file (-1: it cannot be read, and is taken as it is).
QByteArray LeadFor(int fd, int readFd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return kCsvHeader;
    char last = '\n';
    if (readFd >= 0 && ::pread(readFd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        return kCsvLineEnd;
    return {};
}

// While a recording decides on its lead and writes its first row, it holds the file's lock, so
// that two recordings that start on one empty file write one header between them. Another
// recorder holds the lock for one write() only; anyone else who holds it (any reader of the file
// may) is waited for no longer than kLockTries tries 1 ms apart, and then the row goes out as it
// would without the lock.
constexpr int kLockTries = 20;

class FirstRowLock {
  public:
    explicit FirstRowLock(int fd) : m_fd(fd) {
        for (int i = 0; i < kLockTries; ++i) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return; // an output that cannot be locked (a pipe, a terminal): nothing to share
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ~FirstRowLock() {
        if (m_held)
            ::flock(m_fd, LOCK_UN);
    }
    FirstRowLock(const FirstRowLock&) = delete;
    FirstRowLock& operator=(const FirstRowLock&) = delete;

  private:
    int m_fd;
    bool m_held = false;
};

} // namespace

std::unique_ptr<CsvRecorder> CsvRecorder::openFile(const QString& path, QString& error) {
    QString why;
    const int fd = OpenForWriting(path, WriteMode::Append, why);
    if (fd < 0) {
        error = QStringLiteral("Cannot record to %1: %2").arg(path, why);
        return nullptr;
    }
    // Only to look at the file's last byte; a file we may write but not read is taken as it is.
    const int readFd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    std::unique_ptr<CsvRecorder> recorder(new CsvRecorder(fd, path, true, readFd));
    error.clear();
    return recorder;
}

CsvRecorder::CsvRecorder(int fd, const QString& name) : CsvRecorder(fd, name, false, fd) {}

CsvRecorder::CsvRecorder(int fd, const QString& name, bool owned, int readFd)
    : m_fd(fd), m_owned(owned), m_readFd(readFd), m_name(name) {}

CsvRecorder::~CsvRecorder() {
    // A row cut short has one more chance to end whole.
    if (m_partRowOut)
        WriteOnce(m_fd, m_lead);
    if (m_owned) {
        if (m_readFd >= 0)
            ::close(m_readFd);
        ::close(m_fd);
    }
}

void CsvRecorder::levelRead(const LevelRead& read) {
    // Until a row of ours is out, the lead is decided afresh under the lock at every row: another
    // recording may have started the file meanwhile.
    std::optional<FirstRowLock> lock;
    if (!m_started) {
        lock.emplace(m_fd);
        m_lead = LeadFor(m_fd, m_readFd);
    }
    const QByteArray out = m_lead + CsvRow(read);
    const ssize_t n = WriteOnce(m_fd, out);
    if (n == out.size()) {
        m_started = true;
        ++m_rows;
        m_lead.clear();
        m_partRowOut = false;
        if (m_failing && m_notices) {
            QString text = QStringLiteral("Recording to %1 resumed").arg(m_name);
            if (m_lost > 0)
                text += m_lost == 1 ? QStringLiteral("; 1 read was not recorded")
                                    : QStringLiteral("; %1 reads were not recorded").arg(m_lost);
            m_notices(RecordingNotice::Resumed, text + QLatin1Char('.'));
        }
        m_failing = false;
        m_lost = 0;
        return;
    }
    ++m_lostInAll;
    if (n < 0) {
        const int error = errno;
        ++m_lost;
        m_readerGone = m_readerGone || error == EPIPE;
        fail(Reason(error));
        return;
    }
    if (cutBack(n)) {
        ++m_lost; // the lead that was cut back is still to go
    } else {
        --m_lostInAll; // its rest goes out in front of the next row
        m_started = true;
        m_lead = out.mid(n);
        m_partRowOut = true;
    }
    fail(QStringLiteral("only part of a row was written"));
}

QString CsvRecorder::shortfall() const {
    if (m_lostInAll == 0)
        return {};
    return m_lostInAll == 1
               ? QStringLiteral("1 read was not recorded to %1").arg(m_name)
               : QStringLiteral("%1 reads were not recorded to %2").arg(m_lostInAll).arg(m_name);
}

// Takes the written bytes back off a regular file; false when the output is not one or refuses.
bool CsvRecorder::cutBack(qsizetype written) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The offset after the write is where the bytes just written end, appended or not. A file
    // not opened for appending must also be written from the cut on, not past it into a hole.
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    if (end < written)
        return false;
    const off_t cut = end - static_cast<off_t>(written);
    return ::ftruncate(m_fd, cut) == 0 && ::lseek(m_fd, cut, SEEK_SET) == cut;
}

void CsvRecorder::fail(const QString& reason) {
    if (m_failing)
        return;
    m_failing = true;
    if (m_notices)
        m_notices(RecordingNotice::Failing,
                  QStringLiteral("Cannot write to the recording %1: %2. Polling goes on; the "
                                 "recording resumes when writes succeed again.")
                      .arg(m_name, reason));
}

} // namespace probe
