#include "WindowIcon.h"

#include <QPixmap>

#include "ProbeIcon.xpm"

namespace probe {

QIcon windowIcon() {
    return QIcon(QPixmap(probe_icon_xpm));
}

} // namespace probe
