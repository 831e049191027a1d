/*
 * Steers Qt to its own dispatcher through the process environment variable.
 */
#include "EventLoop.h"

#include <QByteArray>
#include <QtGlobal>

namespace probe {

void UseQtEventDispatcher() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}

} // namespace probe
