#include "readings/CsvRecorder.h"

#include "link/OpenForWriting.h"
#include "readings/ClosedRecording.h"
#include "readings/RecordingRotation.h"
#include "readings/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace probe {

namespace {

using std::chrono::system_clock;

// A sync starts by then after the first row it covers, so that with a sync of less than a tenth
// of a second every row is on the disk within a second of its write.
constexpr std::chrono::milliseconds kSyncWithin{900};
// The thread looks at the clocks at least this often: the wall clock may be set meanwhile.
constexpr std::chrono::seconds kLongestWait{1};
// A next file that cannot be created is tried again after this.
constexpr std::chrono::seconds kRetryOpening{1};

// One write, again when a signal came before anything was written.
ssize_t WriteOnce(int fd, const QByteArray& bytes) {
    ssize_t n;
    do
        n = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (n < 0 && errno == EINTR);
    return n;
}

bool IsRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// What a fresh output needs in front of its first row: the profile's start when it holds nothing
// (or is a stream, which starts with this program), a line end when a regular file stops in the
// middle of a line. readFd reads the file (-1: it cannot be read, and is taken as it is).
QByteArray LeadFor(int fd, int readFd, RecordProfile profile) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return CsvFileStart(profile);
    char last = '\n';
    if (readFd >= 0 && ::pread(readFd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        return kCsvLineEnd;
    return {};
}

// Why rows of `profile` must not be appended to the file readFd reads: it starts as a recording
// of the other profile does. Empty when they may.
QString ProfileTrouble(int readFd, RecordProfile profile) {
    char head[16];
    const ssize_t n = readFd >= 0 ? ::pread(readFd, head, sizeof head, 0) : -1;
    if (n <= 0)
        return {};
    const QByteArray start(head, n);
    const bool excel = start.startsWith(kByteOrderMark) || start.startsWith("time;");
    const bool rfc = start.startsWith("time,");
    const RecordProfile other =
        profile == RecordProfile::Excel ? RecordProfile::Rfc4180 : RecordProfile::Excel;
    if ((profile == RecordProfile::Excel && rfc) || (profile == RecordProfile::Rfc4180 && excel))
        return QStringLiteral("it holds a recording in the %1 profile, not %2; name another file")
            .arg(RecordProfileWord(other), RecordProfileWord(profile));
    return {};
}

// Whether the regular file at `path` starts with the six-column header, in either profile (a
// link is not followed: it is refused when opened).
bool HoldsSixColumns(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char head[64];
    const ssize_t n = IsRegularFile(fd) ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    if (n <= 0)
        return false;
    const QByteArray start(head, n);
    return start.startsWith(SixColumnFileStart(RecordProfile::Rfc4180)) ||
           start.startsWith(SixColumnFileStart(RecordProfile::Excel));
}

// How many names beside a six-column file are tried before the last one is taken as it is.
constexpr int kNamesBeside = 1000;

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

// One file written: the descriptor, what must go out in front of the next row (the header, a
// line end, or the rest of a row that was cut short), and what closing it needs.
struct CsvRecorder::File {
    int fd = -1;
    bool owned = false;
    int readFd = -1; // reads the last byte of the file before the first row; -1: cannot
    QString path;
    QString finalPath; // a rotated file's name once closed; empty: it keeps its name
    bool regular = false;
    QByteArray lead;
    bool partRowOut = false; // the output ends in a row whose rest is lead
    bool started = false;    // a row of ours (or part of one) is in the output
    QCryptographicHash hash{QCryptographicHash::Sha256}; // of a rotated file's bytes
    qint64 bytes = 0;
    long long rows = 0;
    long long unsynced = 0; // rows written since its last sync began
    Clock::Duration firstUnsynced{};
    system_clock::time_point endsAt = system_clock::time_point::max();

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { closeDescriptors(); }

    bool rotated() const { return !finalPath.isEmpty(); }
    void wrote(const QByteArray& out) {
        if (rotated())
            hash.addData(out);
        bytes += out.size();
    }
    void closeDescriptors() {
        if (!owned)
            return;
        if (readFd >= 0)
            ::close(readFd);
        if (fd >= 0)
            ::close(fd);
        readFd = fd = -1;
    }
};

// Notices from whichever thread: told at once on the owner's, through the context's event loop
// or with the owner's next call from any other.
class CsvRecorder::Relay : public std::enable_shared_from_this<Relay> {
  public:
    Relay() : m_owner(std::this_thread::get_id()) {}

    void set(RecordingNotices show, QObject* context) {
        std::lock_guard lock(m_mutex);
        m_show = std::move(show);
        m_context = context;
    }

    void tell(RecordingNotice kind, const QString& text) {
        QObject* context = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_pending.emplace_back(kind, text);
            context = m_context;
        }
        if (std::this_thread::get_id() == m_owner)
            deliver();
        else if (context)
            QMetaObject::invokeMethod(
                context,
                [weak = weak_from_this()] {
                    if (const std::shared_ptr<Relay> relay = weak.lock())
                        relay->deliver();
                },
                Qt::QueuedConnection);
    }

    // On the owner's thread.
    void deliver() {
        std::vector<std::pair<RecordingNotice, QString>> pending;
        RecordingNotices show;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_pending);
            show = m_show;
        }
        if (show)
            for (const auto& [kind, text] : pending)
                show(kind, text);
    }

  private:
    const std::thread::id m_owner;
    std::mutex m_mutex;
    RecordingNotices m_show;
    QObject* m_context = nullptr;
    std::vector<std::pair<RecordingNotice, QString>> m_pending;
};

CsvRecorder::CsvRecorder(const QString& path, RecordingSetup setup)
    : m_setup(std::move(setup)), m_format{m_setup.policy.profile, m_setup.zone}, m_path(path),
      m_relay(std::make_shared<Relay>()) {
    if (!m_setup.syncFile)
        m_setup.syncFile = [](int fd) { return ::fdatasync(fd); };
}

QString RecordingBeside(const QString& path) {
    if (!HoldsSixColumns(path))
        return path;
    const QString suffix = QFileInfo(path).suffix();
    const QString stem = suffix.isEmpty() ? path : path.chopped(suffix.size() + 1);
    QString beside;
    for (int n = 2; n <= kNamesBeside; ++n) {
        beside = stem + QStringLiteral("-%1").arg(n) +
                 (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (!HoldsSixColumns(beside))
            break;
    }
    return beside;
}

std::unique_ptr<CsvRecorder> CsvRecorder::openFile(const QString& named, QString& error,
                                                   RecordingSetup setup) {
    // A file that rotates is always a new one: only a recording that appends meets old files.
    const QString path = setup.policy.rotates() ? named : RecordingBeside(named);
    std::unique_ptr<CsvRecorder> recorder(new CsvRecorder(path, std::move(setup)));
    if (path != named)
        recorder->m_sixColumnFile = named;
    if (recorder->m_setup.policy.rotates()) {
        const system_clock::time_point now =
            recorder->m_setup.wallClock ? recorder->m_setup.wallClock->now() : system_clock::now();
        std::unique_ptr<File> file = recorder->openRotated(now, error);
        if (!file) {
            error = QStringLiteral("Cannot record to %1").arg(error);
            return nullptr;
        }
        recorder->begin(std::move(file));
        error.clear();
        return recorder;
    }
    QString why;
    const int fd = OpenForWriting(path, WriteMode::Append, why);
    if (fd < 0) {
        error = QStringLiteral("Cannot record to %1: %2").arg(path, why);
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(path);
    auto file = std::make_unique<File>();
    file->fd = fd;
    file->owned = true;
    // Only to look at the file's first and last bytes; a file we may write but not read is taken
    // as it is.
    file->readFd =
        ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    file->path = path;
    file->regular = IsRegularFile(fd);
    if (const QString trouble = ProfileTrouble(file->readFd, recorder->m_format.profile);
        !trouble.isEmpty()) {
        error = QStringLiteral("Cannot record to %1: %2").arg(path, trouble);
        return nullptr;
    }
    recorder->begin(std::move(file));
    error.clear();
    return recorder;
}

CsvRecorder::CsvRecorder(int fd, const QString& name, RecordingSetup setup)
    : CsvRecorder(QString(), std::move(setup)) {
    m_setup.policy.rotate = RecordRotation::None;
    m_setup.policy.rotateSize = 0;
    auto file = std::make_unique<File>();
    file->fd = fd;
    file->readFd = fd;
    file->path = name;
    file->regular = IsRegularFile(fd);
    begin(std::move(file));
}

CsvRecorder::~CsvRecorder() {
    finish();
}

// A rotated file from `start` on, created afresh (never one that is there) with the profile's
// start in it; its name and the reason in `error` when it cannot be.
std::unique_ptr<CsvRecorder::File> CsvRecorder::openRotated(system_clock::time_point start,
                                                            QString& error) {
    auto file = std::make_unique<File>();
    for (int n = 1;; ++n) {
        file->finalPath = RotatedFileName(m_path, start, m_setup.zone, n);
        file->path = file->finalPath + kOpenFileSuffix;
        struct stat st {};
        if (::lstat(QFile::encodeName(file->finalPath).constData(), &st) == 0)
            continue; // closed by an earlier recording of the same second
        file->fd = OpenForWriting(QFile::encodeName(file->path).constData(), WriteMode::CreateNew);
        if (file->fd >= 0)
            break;
        if (errno != EEXIST || n >= 999) {
            error = QStringLiteral("%1: %2").arg(
                file->path, WriteTrouble(QFile::encodeName(file->path).constData(), errno));
            return nullptr;
        }
    }
    file->owned = true;
    file->regular = true;
    file->started = true;
    const QByteArray head = CsvFileStart(m_format.profile);
    if (WriteOnce(file->fd, head) != head.size()) {
        error = QStringLiteral("%1: %2").arg(file->path, SystemErrorText(errno));
        ::unlink(QFile::encodeName(file->path).constData());
        return nullptr;
    }
    file->wrote(head);
    file->endsAt = NextRotation(m_setup.policy.rotate, start, m_setup.zone);
    return file;
}

void CsvRecorder::setNotices(RecordingNotices notices, QObject* context) {
    m_relay->set(std::move(notices), context);
}

QString CsvRecorder::name() const {
    std::lock_guard lock(m_mutex);
    return m_name;
}

long long CsvRecorder::syncs() const {
    std::lock_guard lock(m_mutex);
    return m_syncs;
}

long long CsvRecorder::filesClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

// Before any other thread sees the recorder: its first file, and its thread when it needs one.
void CsvRecorder::begin(std::unique_ptr<File> file) {
    m_file = std::move(file);
    m_name = m_file->path;
    const bool syncs = m_file->regular && m_setup.policy.sync != RecordSync::None;
    if (m_setup.ownThread && (syncs || m_setup.policy.rotates()))
        m_thread = std::thread([this] { run(); });
}

Clock::Duration CsvRecorder::monotonicNow() const {
    return m_setup.clock ? m_setup.clock->now()
                         : std::chrono::duration_cast<Clock::Duration>(
                               std::chrono::steady_clock::now().time_since_epoch());
}

system_clock::time_point CsvRecorder::wallNow() const {
    return m_setup.wallClock ? m_setup.wallClock->now() : system_clock::now();
}

void CsvRecorder::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Clock::Duration wait = kLongestWait;
        if (m_file && m_file->unsynced > 0 && m_setup.policy.sync == RecordSync::Second)
            wait = std::min(wait, m_file->firstUnsynced + kSyncWithin - monotonicNow());
        if (m_file && m_file->endsAt != system_clock::time_point::max())
            wait = std::min(
                wait, std::chrono::duration_cast<Clock::Duration>(m_file->endsAt - wallNow()));
        m_wake.wait_for(lock, std::max(wait, Clock::Duration::zero()),
                        [this] { return m_stopping || m_urgent; });
        if (m_stopping)
            break;
        m_urgent = false;
        lock.unlock();
        tick();
        lock.lock();
    }
}

void CsvRecorder::levelRead(const LevelRead& read) {
    m_relay->deliver();
    const QByteArray row = CsvRow(read, m_format);
    QStringList failing;
    QStringList resumed;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        wake = rotateIfDue(row.size(), failing, resumed);
        writeRow(row, failing, resumed);
        wake = wake || (m_setup.policy.sync == RecordSync::Row && m_file->regular);
        m_urgent = m_urgent || wake;
    }
    if (wake)
        m_wake.notify_one();
    tellHere(failing, resumed);
}

// Under m_mutex.
void CsvRecorder::writeRow(const QByteArray& row, QStringList& failing, QStringList& resumed) {
    File& file = *m_file;
    // Until a row of ours is out, the lead is decided afresh under the lock at every row: another
    // recording may have started the file meanwhile.
    std::optional<FirstRowLock> lock;
    if (!file.started) {
        lock.emplace(file.fd);
        file.lead = LeadFor(file.fd, file.readFd, m_format.profile);
    }
    const QByteArray out = file.lead + row;
    const ssize_t n = WriteOnce(file.fd, out);
    const auto fail = [&](const QString& reason) {
        if (!m_failing)
            failing << QStringLiteral("Cannot write to the recording %1: %2. Polling goes on; the "
                                      "recording resumes when writes succeed again.")
                           .arg(file.path, reason);
        m_failing = true;
    };
    if (n == out.size()) {
        file.started = true;
        file.wrote(out);
        ++file.rows;
        ++m_rows;
        if (file.unsynced++ == 0)
            file.firstUnsynced = monotonicNow();
        file.lead.clear();
        file.partRowOut = false;
        if (m_failing) {
            QString text = QStringLiteral("Recording to %1 resumed").arg(file.path);
            if (m_lost > 0)
                text += m_lost == 1 ? QStringLiteral("; 1 read was not recorded")
                                    : QStringLiteral("; %1 reads were not recorded").arg(m_lost);
            resumed << text + QLatin1Char('.');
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
        fail(SystemErrorText(error));
        return;
    }
    if (cutBack(file, n)) {
        ++m_lost; // the lead that was cut back is still to go
    } else {
        --m_lostInAll; // its rest goes out in front of the next row
        file.started = true;
        file.wrote(out.left(n));
        file.lead = out.mid(n);
        file.partRowOut = true;
    }
    fail(QStringLiteral("only part of a row was written"));
}

// Takes the written bytes back off a regular file; false when the output is not one or refuses.
bool CsvRecorder::cutBack(File& file, qsizetype written) {
    if (!file.regular)
        return false;
    // The offset after the write is where the bytes just written end, appended or not. A file
    // not opened for appending must also be written from the cut on, not past it into a hole.
    const off_t end = ::lseek(file.fd, 0, SEEK_CUR);
    if (end < written)
        return false;
    const off_t cut = end - static_cast<off_t>(written);
    return ::ftruncate(file.fd, cut) == 0 && ::lseek(file.fd, cut, SEEK_SET) == cut;
}

// Under m_mutex: the next file in place of the one written when its hour or day is over or the
// row of rowBytes would take it past its size. True when the one written was left to close.
bool CsvRecorder::rotateIfDue(qint64 rowBytes, QStringList& failing, QStringList& resumed) {
    if (!m_file || !m_file->rotated())
        return false;
    const system_clock::time_point now = wallNow();
    const long long limit = m_setup.policy.rotateSize;
    const bool onTime = now >= m_file->endsAt;
    const bool full =
        rowBytes > 0 && limit > 0 && m_file->rows > 0 && m_file->bytes + rowBytes > limit;
    if ((!onTime && !full) || (m_openingFails && now < m_retryOpening))
        return false;
    QString error;
    std::unique_ptr<File> next = openRotated(now, error);
    if (!next) {
        if (!m_openingFails)
            failing << QStringLiteral("Cannot start the recording's next file, %1; its rows go on "
                                      "into %2.")
                           .arg(error, m_file->path);
        m_openingFails = true;
        m_retryOpening = now + kRetryOpening;
        return false;
    }
    if (m_openingFails)
        resumed << QStringLiteral("The recording goes on in %1.").arg(next->path);
    m_openingFails = false;
    m_left.push_back(std::move(m_file));
    m_file = std::move(next);
    m_name = m_file->path;
    return true;
}

// Under m_mutex.
bool CsvRecorder::syncDue(Clock::Duration now) const {
    if (!m_file || !m_file->regular || m_file->unsynced == 0)
        return false;
    switch (m_setup.policy.sync) {
    case RecordSync::Row:
        return true;
    case RecordSync::Second:
        return now - m_file->firstUnsynced >= kSyncWithin;
    case RecordSync::None:
        return false;
    }
    return false;
}

// Under m_tickMutex alone: the descriptor stays open while it syncs, as only a tick closes it.
void CsvRecorder::syncNow(QStringList& failing, QStringList& resumed) {
    int fd = -1;
    long long covered = 0;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        if (!syncDue(monotonicNow()))
            return;
        fd = m_file->fd;
        covered = std::exchange(m_file->unsynced, 0);
        path = m_file->path;
    }
    const bool synced = m_setup.syncFile(fd) == 0;
    const int error = errno;
    std::lock_guard lock(m_mutex);
    if (synced) {
        ++m_syncs;
        if (m_syncFails)
            resumed << QStringLiteral("The recording %1 reaches the disk again; %2 written while "
                                      "it did not may not be on it.")
                           .arg(path, m_unsyncedOutage == 1
                                          ? QStringLiteral("1 read")
                                          : QStringLiteral("%1 reads").arg(m_unsyncedOutage));
        m_syncFails = false;
        m_unsyncedOutage = 0;
        return;
    }
    m_unsyncedLost += covered;
    m_unsyncedOutage += covered;
    if (!m_syncFails)
        failing << QStringLiteral("Cannot sync the recording %1 to the disk: %2. Its last rows may "
                                  "be lost to a power cut; polling goes on.")
                       .arg(path, SystemErrorText(error));
    m_syncFails = true;
}

// Under m_tickMutex alone, on a file that the polling loop has left (or, at the end, stopped).
void CsvRecorder::closeFile(File& file, QStringList& failing) {
    if (file.partRowOut && WriteOnce(file.fd, file.lead) == file.lead.size()) {
        // A row cut short has one more chance to end whole.
        file.wrote(file.lead);
        file.partRowOut = false;
    }
    const bool sync =
        file.regular &&
        (file.rotated() || (m_setup.policy.sync != RecordSync::None && file.unsynced > 0));
    if (sync) {
        const bool synced = m_setup.syncFile(file.fd) == 0;
        const int error = errno;
        std::lock_guard lock(m_mutex);
        if (synced) {
            ++m_syncs;
        } else {
            m_unsyncedLost += file.unsynced;
            failing << QStringLiteral("Cannot sync the recording %1 to the disk: %2. Its last "
                                      "rows may be lost to a power cut.")
                           .arg(file.path, SystemErrorText(error));
            m_syncFails = true;
        }
        file.unsynced = 0;
    }
    file.closeDescriptors();
    if (!file.rotated())
        return;
    QString finalPath = file.finalPath;
    const QString trouble =
        SealRecordingFile(file.path, finalPath, file.hash.result(), file.bytes, file.rows);
    if (!trouble.isEmpty()) {
        failing
            << QStringLiteral("Cannot close the recording's file %1: %2.").arg(file.path, trouble);
        return;
    }
    std::lock_guard lock(m_mutex);
    ++m_closed;
}

void CsvRecorder::tick() {
    std::lock_guard tickLock(m_tickMutex);
    QStringList failing;
    QStringList resumed;
    std::vector<std::unique_ptr<File>> left;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        rotateIfDue(0, failing, resumed);
        left.swap(m_left);
    }
    syncNow(failing, resumed);
    for (const std::unique_ptr<File>& file : left)
        closeFile(*file, failing);
    tellHere(failing, resumed);
}

void CsvRecorder::finish() {
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard tickLock(m_tickMutex);
    std::vector<std::unique_ptr<File>> left;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        left.swap(m_left);
        if (m_file)
            left.push_back(std::move(m_file));
    }
    QStringList failing;
    for (const std::unique_ptr<File>& file : left)
        closeFile(*file, failing);
    tellHere(failing, {});
}

void CsvRecorder::programEnds() {
    finish();
}

void CsvRecorder::tellHere(const QStringList& failing, const QStringList& resumed) {
    for (const QString& text : resumed)
        m_relay->tell(RecordingNotice::Resumed, text);
    for (const QString& text : failing)
        m_relay->tell(RecordingNotice::Failing, text);
}

QString CsvRecorder::shortfall() const {
    const QString name = this->name();
    QStringList parts;
    if (m_lostInAll > 0)
        parts << (m_lostInAll == 1 ? QStringLiteral("1 read was not recorded to %1").arg(name)
                                   : QStringLiteral("%1 reads were not recorded to %2")
                                         .arg(m_lostInAll)
                                         .arg(name));
    long long unsynced = 0;
    {
        std::lock_guard lock(m_mutex);
        unsynced = m_unsyncedLost;
    }
    if (unsynced > 0)
        parts << QStringLiteral("%1 recorded to %2 may not be on the disk: their sync failed")
                     .arg(unsynced == 1 ? QStringLiteral("1 read")
                                        : QStringLiteral("%1 reads").arg(unsynced),
                          name);
    return parts.join(QStringLiteral("; "));
}

} // namespace probe
