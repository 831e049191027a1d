/*
 * Picks a port's device: a non-empty environment variable wins, otherwise the platform's default,
 * numbered from zero outside Windows (port 1 is /dev/ttyS0).
 */
#include "PortDevice.h"

#include <QByteArray>
#include <QtGlobal>

namespace probe {

QString PortDevice(int port) {
    const QByteArray variable = "PROBE_CONSOLE_PORT" + QByteArray::number(port);
    const QString named = qEnvironmentVariable(variable.constData());
    if (!named.isEmpty())
        return named;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

} // namespace probe
