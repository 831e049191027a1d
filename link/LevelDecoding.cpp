#include "LevelDecoding.h"

#include <QtEndian>

#include <cstring>

#ifdef Q_OS_WIN
#include <QFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace probe {

namespace {

// Writes bytes at the start of the scratch file and reads its first four bytes back. The file is
// created when missing and keeps what it holds beyond the bytes written. Only a regular file
// gives back what was written: the read of a FIFO in its place would wait for ever, and a device
// would make up its bytes.
#ifdef Q_OS_WIN
bool WriteAndReadBack(const QByteArray& bytes, char (&raw)[4]) {
    QFile file(QString::fromLatin1(kScratchFile));
    return file.open(QIODevice::ReadWrite) && !file.isSequential() &&
           file.write(bytes) == bytes.size() && file.flush() && file.seek(0) &&
           file.read(raw, sizeof raw) >= 0;
}
#else
// One open, write and close, and a read only when fewer than four bytes came: the polling loop
// decodes every reading it takes, and the scratch file is most of what that costs. The open
// never waits, whatever sits under the name.
bool WriteAndReadBack(const QByteArray& bytes, char (&raw)[4]) {
    const int fd = ::open(kScratchFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    const auto size = static_cast<std::size_t>(bytes.size());
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              ::pwrite(fd, bytes.constData(), size, 0) == static_cast<ssize_t>(size);
    // Four bytes written are the four that the file now starts with; fewer take the rest from it.
    if (ok && size == sizeof raw)
        std::memcpy(raw, bytes.constData(), sizeof raw);
    else if (ok)
        ok = ::pread(fd, raw, sizeof raw, 0) >= 0;
    ::close(fd);
    return ok;
}
#endif

} // namespace

float BytesToSingle(const QByteArray& text) {
    char raw[4] = {0, 0, 0, 0};
    if (!WriteAndReadBack(text.left(4), raw))
        return 0.0f;
    const quint32 word = qFromLittleEndian<quint32>(raw);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

} // namespace probe
