#include "instrument/InstallationSerial.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {

namespace {

constexpr char kFileName[] = "instrument-serial";
constexpr int kDigits = 12;
constexpr qsizetype kLongestKept = 64;

bool IsSerial(const QByteArray& text) {
    if (text.isEmpty() || text.size() > kLongestKept)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// The serial the file holds; empty when there is none (or it is not a plain file of one).
QByteArray ReadSerial(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    char text[kLongestKept + 2] = {};
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (got <= 0)
        return {};
    const QByteArray serial = QByteArray(text, got).trimmed();
    return IsSerial(serial) ? serial : QByteArray();
}

QByteArray NewSerial() {
    QByteArray digits;
    for (int i = 0; i < kDigits; ++i)
        digits += "0123456789ABCDEF"[QRandomGenerator::system()->bounded(16)];
    return digits;
}

// Writes a new serial beside the file and links it into place, so that the file appears whole
// or not at all; false when the folder takes no file. Whoever linked first has made it.
bool MakeSerial(const QByteArray& folder, const QByteArray& path) {
    QByteArray temporary = folder + "/." + kFileName + "-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray line = NewSerial() + '\n';
    const bool written = ::write(fd, line.constData(), std::size_t(line.size())) == line.size();
    ::close(fd);
    const bool linked =
        written && (::link(temporary.constData(), path.constData()) == 0 || errno == EEXIST);
    ::unlink(temporary.constData());
    return linked;
}

} // namespace

QString InstallationSerial(const QString& stateFolder) {
    if (stateFolder.isEmpty())
        return QStringLiteral("0");
    const QByteArray folder = QFile::encodeName(stateFolder);
    const QByteArray path = folder + '/' + kFileName;
    QByteArray serial = ReadSerial(path);
    if (serial.isEmpty() && ::access(path.constData(), F_OK) != 0) {
        // A folder made here is the user's alone; one that was there keeps its mode.
        if (!QFileInfo::exists(stateFolder) && QDir().mkpath(stateFolder))
            ::chmod(folder.constData(), S_IRWXU);
        if (MakeSerial(folder, path))
            serial = ReadSerial(path);
    }
    return serial.isEmpty() ? QStringLiteral("0") : QString::fromLatin1(serial);
}

} // namespace probe
