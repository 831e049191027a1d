#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace probe::test {

// The whole of a file as it is on disk; nothing when it cannot be read.
inline QByteArray FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace probe::test
