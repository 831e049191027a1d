/*
 * Keeps device names by port number; an empty entry stands for the platform's default name.
 */
#include "link/PortMap.h"

namespace probe {

QString PortMap::device(int port) const {
    if (port >= kFirstPort && port <= kLastPort && !m_named[port].isEmpty())
        return m_named[port];
    return defaultDevice(port);
}

void PortMap::name(int port, const QString& device) {
    // A number outside 1 to 9 is ignored, which keeps the index inside the array.
    if (port >= kFirstPort && port <= kLastPort)
        m_named[port] = device;
}

bool PortMap::named(int port) const {
    return port >= kFirstPort && port <= kLastPort && !m_named[port].isEmpty();
}

QString PortMap::defaultDevice(int port) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

} // namespace probe
