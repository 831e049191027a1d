#pragma once

#include "link/PortMap.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace probe::test {

// Port `n` opens `device`; every other port from 1 to 9 names a path in the folder `nothing`
// where nothing is, so that no test opens a device of this machine.
inline PortMap OnlyPort(int n, const QString& device, const QString& nothing) {
    PortMap map;
    for (int p = kFirstPort; p <= kLastPort; ++p)
        map.name(p, p == n ? device : QDir(nothing).filePath(QStringLiteral("none%1").arg(p)));
    return map;
}

// The same for a console program the test starts: its launch environment, this process's own
// with the port variables set and its settings files looked for in `nothing`, so that neither
// the user's nor the machine's settings reach it; nor the user's keyring (a session bus where
// none runs, unless the test starts one of its own); its state (the instrument's serial number,
// the alarms' list) in `nothing`/state, never the user's.
inline QProcessEnvironment OnlyPortEnvironment(int n, const QString& device,
                                               const QString& nothing) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const PortMap map = OnlyPort(n, device, nothing);
    for (int p = kFirstPort; p <= kLastPort; ++p)
        env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(p), map.device(p));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), nothing);
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QDir(nothing).filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QDir(nothing).filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + QDir(nothing).filePath(QStringLiteral("no-bus")));
    return env;
}

} // namespace probe::test
