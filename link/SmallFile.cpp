/*
 * Reads a bounded regular file into memory and turns a refusal into text. The type test runs
 * twice, on the path and then on the open descriptor, because the path may name something else by
 * the time it is opened. The result starts out as a successful read, and each failure overwrites
 * its outcome; the message function then works from that outcome and the fields set with it.
 */
#include "link/SmallFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace probe {

namespace {

// Must not be copied: each copy would close the same descriptor again.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// True, with the outcome, for anything but a regular file.
bool Refused(const struct stat& status, SmallFile& file) {
    // A regular file leaves `file` untouched, so its default outcome, Read, stands.
    if (S_ISREG(status.st_mode))
        return false;
    if (S_ISDIR(status.st_mode)) {
        file.outcome = SmallFile::Outcome::Folder;
        return true;
    }
    file.outcome = SmallFile::Outcome::NotAFile;
    if (S_ISFIFO(status.st_mode))
        file.kind = QStringLiteral("a FIFO");
    else if (S_ISCHR(status.st_mode))
        file.kind = QStringLiteral("a character device");
    else if (S_ISBLK(status.st_mode))
        file.kind = QStringLiteral("a block device");
    else
        file.kind = QStringLiteral("a socket");
    return true;
}

SmallFile Failed(SmallFile::Outcome outcome, int error) {
    SmallFile file;
    file.outcome = outcome;
    file.error = error;
    return file;
}

} // namespace

SmallFile ReadSmallFile(const QString& path, qint64 largest) {
    const QByteArray name = QFile::encodeName(path);
    SmallFile file;
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        return Failed(
            errno == ENOENT ? SmallFile::Outcome::Missing : SmallFile::Outcome::CannotOpen, errno);
    if (Refused(status, file))
        return file;
    // Swapped for something else since: the type is looked at again on what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failed(
            errno == ENOENT ? SmallFile::Outcome::Missing : SmallFile::Outcome::CannotOpen, errno);
    // Closes the descriptor on every return below. Failed takes errno as an argument, before this
    // close can change it.
    const FileCloser closer{fd};
    if (::fstat(fd, &status) != 0)
        return Failed(SmallFile::Outcome::CannotOpen, errno);
    if (Refused(status, file))
        return file;
    if (status.st_size > largest) {
        file.outcome = SmallFile::Outcome::TooLarge;
        file.size = status.st_size;
        return file;
    }
    // One byte more than the largest tells a file that grew past it.
    file.bytes.resize(qsizetype(status.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        // A full buffer means the file grew or its reported size was too small. With a reported
        // size of 10 and `largest` 100 the buffer goes 11, 22, 44, 88, 101; filling all 101 proves
        // the file too large.
        if (got == file.bytes.size()) {
            if (got > largest) {
                file.outcome = SmallFile::Outcome::TooLarge;
                file.size = got;
                file.bytes.clear();
                return file;
            }
            file.bytes.resize(qMin<qsizetype>(got * 2, qsizetype(largest) + 1));
        }
        const ssize_t n = ::read(fd, file.bytes.data() + got, std::size_t(file.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(SmallFile::Outcome::CannotOpen, errno);
        // Only a read of nothing marks the end; a short read just goes round again.
        if (n == 0)
            break;
        got += n;
    }
    file.bytes.truncate(got);
    return file;
}

QString SmallFileRefused(const SmallFile& file, const QString& what, const QString& whose,
                         qint64 largest) {
    switch (file.outcome) {
    case SmallFile::Outcome::Read:
    case SmallFile::Outcome::Missing:
        return {};
    case SmallFile::Outcome::CannotOpen:
        return QString::fromLocal8Bit(std::strerror(file.error)).toLower();
    case SmallFile::Outcome::Folder:
        return QStringLiteral("it is a folder, not %1").arg(what);
    case SmallFile::Outcome::NotAFile:
        return QStringLiteral("it is %1, not %2").arg(file.kind, what);
    case SmallFile::Outcome::TooLarge:
        // The division drops any remainder: 1048576 shows as 1024 KiB, but 1500 would show as 1
        // KiB.
        return QStringLiteral("it holds %1 bytes, more than %2 %3 KiB")
            .arg(file.size)
            .arg(whose)
            .arg(largest / 1024);
    }
    return {};
}

} // namespace probe
