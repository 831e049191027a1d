#include "link/LevelDecoding.h"

#include <QtEndian>

#include <cstring>

#ifdef Q_OS_WIN
#include <QFile>
#else
#include "link/OpenForWriting.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace probe {

namespace {

// Writes bytes at the start of the scratch file and reads its first four bytes back over raw.
// The file is created when missing and keeps what it holds beyond the bytes written. Only a
// regular file gives back what was written: the read of a FIFO in its place would wait for ever,
// and a device would make up its bytes. On any failure raw is left as it was.
#ifdef Q_OS_WIN
void WriteAndReadBack(const ScratchFile& scratch, const QByteArray& bytes, char (&raw)[4]) {
    QFile file(scratch.path());
    char back[4];
    const qint64 got = file.open(QIODevice::ReadWrite) && !file.isSequential() &&
                               file.write(bytes) == bytes.size() && file.flush() && file.seek(0)
                           ? file.read(back, sizeof back)
                           : -1;
    if (got > 0)
        std::memcpy(raw, back, static_cast<std::size_t>(got));
}
#else
// One open, write and close, and a read only when fewer than four bytes came: the polling loop
// decodes every reading it takes, and the scratch file is most of what that costs. The open
// never waits, whatever sits under the name, and never follows a symbolic link there
// (OpenForWriting).
void WriteAndReadBack(const ScratchFile& scratch, const QByteArray& bytes, char (&raw)[4]) {
    const int fd = OpenForWriting(scratch.nativePath(), WriteMode::Update);
    if (fd < 0)
        return;
    struct stat st {};
    const auto size = static_cast<std::size_t>(bytes.size());
    // Four bytes written are the four that the file now starts with; fewer take the rest from it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ::pwrite(fd, bytes.constData(), size, 0) == static_cast<ssize_t>(size) &&
        size < sizeof raw) {
        char back[4];
        const ssize_t got = ::pread(fd, back, sizeof back, 0);
        if (got > 0)
            std::memcpy(raw, back, static_cast<std::size_t>(got));
    }
    ::close(fd);
}
#endif

} // namespace

float BytesToSingle(const QByteArray& text, const ScratchFile& file) {
    // The bytes as they came, which stand when the file lets us down.
    const QByteArray head = text.left(4);
    char raw[4] = {0, 0, 0, 0};
    std::memcpy(raw, head.constData(), static_cast<std::size_t>(head.size()));
    WriteAndReadBack(file, head, raw);
    const quint32 word = qFromLittleEndian<quint32>(raw);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

} // namespace probe
