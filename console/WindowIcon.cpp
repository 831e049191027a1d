/*
 * Builds the icon from compiled-in XPM data, once a QGuiApplication exists.
 */
#include "console/WindowIcon.h"

#include <QPixmap>

#include "console/ProbeIcon.xpm"

namespace probe {

QIcon windowIcon() {
    return QIcon(QPixmap(probe_icon_xpm));
}

} // namespace probe
