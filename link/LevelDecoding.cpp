#include "LevelDecoding.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace probe {

float BytesToSingle(const QByteArray& text)
{
    const QByteArray bytes = text.left(4);
    QFile file(QString::fromLatin1(kScratchFile));

    // QIODevice::ReadWrite creates a missing file and keeps what an existing one holds.
    if (!file.open(QIODevice::ReadWrite))
        return 0.0f;
    // Only a regular file gives back what was written: the read of a FIFO in its place would
    // wait for ever, and a device would make up its bytes.
    if (file.isSequential())
        return 0.0f;
    if (file.write(bytes) != bytes.size())
        return 0.0f;
    file.close();

    if (!file.open(QIODevice::ReadWrite))
        return 0.0f;
    char raw[4] = {0, 0, 0, 0};
    if (file.read(raw, 4) < 0)
        return 0.0f;
    file.close();

    const quint32 word = qFromLittleEndian<quint32>(raw);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

}  // namespace probe
