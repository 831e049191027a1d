#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace probe::test {

// The four bytes of a reading as a probe sends them: the float, least significant byte first.
inline QByteArray LevelBytes(float value) {
    quint32 word;
    std::memcpy(&word, &value, sizeof word);
    QByteArray bytes(4, '\0');
    qToLittleEndian(word, bytes.data());
    return bytes;
}

// A probe's whole reply to a level query: "T" and the reading's four bytes.
inline QByteArray LevelReply(float value) {
    return 'T' + LevelBytes(value);
}

// The reading that four bytes carry (the first four of more); no number for fewer.
inline float LevelValue(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::numeric_limits<float>::quiet_NaN();
    const quint32 word = qFromLittleEndian<quint32>(bytes.constData());
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

} // namespace probe::test
