#include "ProgramEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

namespace probe {

PortMap PortMapFromEnvironment() {
    PortMap map;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const QByteArray variable = "PROBE_CONSOLE_PORT" + QByteArray::number(n);
        map.name(n, qEnvironmentVariable(variable.constData()));
    }
    return map;
}

ScratchFile ScratchFileInWorkingDirectory() {
    return ScratchFile(QString::fromLatin1(kScratchFileName));
}

} // namespace probe
