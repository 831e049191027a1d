/*
 * Gives a finished recording its final name and a checksum file, and later checks a recording
 * against that file. Sealing renames, syncs the folder, then writes the checksum under a temporary
 * name and renames it into place; verifying reads the checksum back, compares sizes and then
 * digests. The text written by SealRecordingFile() must therefore stay readable by the two
 * patterns in ReadChecksumFile(). The sealing helpers report trouble as text, empty for success,
 * except RenameNoReplace(), which leaves its reason in errno.
 */
#include "readings/ClosedRecording.h"

#include "link/OpenForWriting.h"
#include "readings/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace probe {

namespace {

// The folder's entries on the disk: a rename is not kept until its folder is synced.
QString SyncFolderOf(const QString& path) {
    // The absolute path gives a bare name such as "run.csv" a folder to open, the current one.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open its folder: %1").arg(SystemErrorText(errno));
    const bool synced = ::fsync(fd) == 0;
    // Kept before close(), which may set errno itself.
    const int error = errno;
    ::close(fd);
    return synced ? QString()
                  : QStringLiteral("cannot sync its folder: %1").arg(SystemErrorText(error));
}

// `from` renamed to `to`, never over a file that is there (EEXIST). A file system that cannot
// promise that (EINVAL) gets a look first: this program is the only writer of the names.
bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL)
        return false;
    if (::access(target.constData(), F_OK) == 0) {
        // access() succeeded and so left no such error; SealRecordingFile() goes on to the next
        // name only on EEXIST.
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// `path` must end in ".csv", as four characters are cut unseen: "run.csv" with 2 gives
// "run-2.csv".
QString NumberedName(const QString& path, int n) {
    QString stem = path;
    stem.chop(4); // ".csv"
    return stem + QStringLiteral("-%1.csv").arg(n);
}

// The text goes to "run.csv.sha256.part" first, so a program killed halfway leaves no partial
// checksum under the name that VerifyRecordingFile() reads.
QString WriteChecksumFile(const QString& path, const QByteArray& text) {
    const QString part = ChecksumFileOf(path) + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    const int fd = OpenForWriting(partName.constData(), WriteMode::Replace);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2")
            .arg(part, WriteTrouble(partName.constData(), errno));
    // A write of fewer bytes than asked counts as a failure, and the data is synced before the
    // rename can make it visible.
    const bool written =
        ::write(fd, text.constData(), static_cast<std::size_t>(text.size())) == text.size() &&
        ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(partName.constData());
        return QStringLiteral("cannot write %1: %2").arg(part, SystemErrorText(error));
    }
    if (::rename(partName.constData(), QFile::encodeName(ChecksumFileOf(path)).constData()) != 0)
        return QStringLiteral("cannot name %1: %2")
            .arg(ChecksumFileOf(path), SystemErrorText(errno));
    return SyncFolderOf(path);
}

// The digest and the size a checksum file gives, or why it gives none.
struct Checksum {
    QByteArray hex;
    // Stays -1 when the file has no size line; the size checks are then skipped.
    qint64 bytes = -1;
};

QString ReadChecksumFile(const QString& path, Checksum& sum) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // The size line is this program's own addition and optional, so a file holding only a
    // sha256sum line serves too.
    static const QRegularExpression sizeLine(QStringLiteral("^# (\\d+) bytes"));
    // After the digest come a space and then a space or an asterisk, sha256sum's marks for text
    // and binary mode. The file name that follows is not compared.
    static const QRegularExpression sumLine(QStringLiteral("^([0-9a-fA-F]{64}) [ *]"));
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch size = sizeLine.match(text);
        const QRegularExpressionMatch digest = sumLine.match(text);
        if (size.hasMatch())
            sum.bytes = size.captured(1).toLongLong();
        else if (digest.hasMatch() && sum.hex.isEmpty())
            sum.hex = digest.captured(1).toLatin1().toLower();
    }
    return sum.hex.isEmpty() ? QStringLiteral("it holds no SHA-256 line") : QString();
}

} // namespace

QString SealRecordingFile(const QString& openPath, QString& finalPath, const QByteArray& sha256,
                          qint64 bytes, long long rows) {
    // Kept so that each number is added to the name first asked for: "run-3.csv", not
    // "run-2-3.csv".
    const QString wanted = finalPath;
    // Tries "run.csv", then "run-2.csv" and so on. When "run-999.csv" is taken as well, n is 1000
    // and the loop gives up; an error other than EEXIST ends it at once.
    for (int n = 2; !RenameNoReplace(openPath, finalPath); ++n) {
        if (errno != EEXIST || n > 999)
            return QStringLiteral("cannot rename %1 to %2: %3")
                .arg(openPath, finalPath, SystemErrorText(errno));
        finalPath = NumberedName(wanted, n);
    }
    // The new name must be on the disk before a checksum refers to it. On failure here the file
    // already bears the name in `finalPath`.
    if (const QString trouble = SyncFolderOf(finalPath); !trouble.isEmpty())
        return trouble;
    // Only the file's name is written, without its folder, so the pair can be moved together.
    const QByteArray text =
        QStringLiteral("# %1 bytes, %2 rows\n%3  %4\n")
            .arg(bytes)
            .arg(rows)
            .arg(QString::fromLatin1(sha256.toHex()), QFileInfo(finalPath).fileName())
            .toUtf8();
    return WriteChecksumFile(finalPath, text);
}

FileVerdict VerifyRecordingFile(const QString& path) {
    const QString sumPath = ChecksumFileOf(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileCheck::Unreadable,
                QStringLiteral("cannot be read: %1").arg(file.errorString())};
    if (!QFileInfo::exists(sumPath))
        return {FileCheck::NoChecksum,
                QStringLiteral("no checksum beside it (%1)").arg(QFileInfo(sumPath).fileName())};
    Checksum sum;
    if (const QString why = ReadChecksumFile(sumPath, sum); !why.isEmpty())
        return {FileCheck::Unreadable, QStringLiteral("its checksum %1 cannot be read: %2")
                                           .arg(QFileInfo(sumPath).fileName(), why)};
    // A shorter file is settled by size alone, without reading it through. A longer one goes on to
    // the digest, which decides.
    if (sum.bytes >= 0 && file.size() < sum.bytes)
        return {FileCheck::Truncated,
                QStringLiteral("truncated: %1 of %2 bytes").arg(file.size()).arg(sum.bytes)};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {FileCheck::Unreadable,
                QStringLiteral("cannot be read: %1").arg(file.errorString())};
    if (hash.result().toHex() != sum.hex) {
        // The digest has already failed here; the sizes only make the message say more.
        if (sum.bytes >= 0 && file.size() > sum.bytes)
            return {FileCheck::Mismatch,
                    QStringLiteral("does not match its checksum: %1 bytes where it was closed "
                                   "with %2")
                        .arg(file.size())
                        .arg(sum.bytes)};
        return {FileCheck::Mismatch, QStringLiteral("does not match its checksum")};
    }
    return {FileCheck::Matches, QStringLiteral("OK")};
}

} // namespace probe
