/*
 * Turns the process's surroundings into values: environment variables become entries of a port
 * map, and a folder choice becomes a scratch file.
 */
#include "ProgramEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

namespace probe {

PortMap PortMapFromEnvironment(PortMap map) {
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const QByteArray variable = "PROBE_CONSOLE_PORT" + QByteArray::number(n);
        // An unset or empty variable is skipped, since passing an empty name on would erase the
        // one the map already holds.
        if (const QString device = qEnvironmentVariable(variable.constData()); !device.isEmpty())
            map.name(n, device);
    }
    return map;
}

ScratchFile ScratchFileInRuntimeFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/probe-console";
    // Creates the folder with its parents before the path is used; an existing one stays.
    QDir().mkpath(folder);
    return ScratchFile(folder + QLatin1Char('/') + QString::fromLatin1(kScratchFileName));
}

ScratchFile ScratchFileInWorkingDirectory() {
    return ScratchFile(QString::fromLatin1(kScratchFileName));
}

} // namespace probe
