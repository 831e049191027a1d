#include "link/OpenForWriting.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace probe {

namespace {

int Flags(WriteMode mode) {
    constexpr int kAlways = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    switch (mode) {
    case WriteMode::Append:
        return kAlways | O_WRONLY | O_APPEND | O_CREAT;
    case WriteMode::Replace:
        return kAlways | O_WRONLY | O_TRUNC | O_CREAT;
    case WriteMode::CreateNew:
        return kAlways | O_WRONLY | O_CREAT | O_EXCL;
    case WriteMode::Update:
        return kAlways | O_RDWR | O_CREAT;
    }
    return kAlways | O_WRONLY;
}

} // namespace

int OpenForWriting(const char* nativePath, WriteMode mode) {
    int fd;
    do
        fd = ::open(nativePath, Flags(mode), 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenForWriting(const QString& path, WriteMode mode, QString& why) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = OpenForWriting(name.constData(), mode);
    if (fd < 0)
        why = WriteTrouble(name.constData(), errno);
    return fd;
}

QString WriteTrouble(const char* nativePath, int error) {
    // O_NOFOLLOW says ELOOP for a link under the name (EEXIST when the file had to be new); a
    // loop of links on the way to it says ELOOP too, and is told as the system tells it.
    struct stat st {};
    if ((error == ELOOP || error == EEXIST) && ::lstat(nativePath, &st) == 0 && S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link; name the file itself");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace probe
