#pragma once

#include <QIcon>

namespace probe {

// The window's icon: a field probe, its red sensor ball on a grey rod, among field lines;
// 32 x 32 pixels in the 16 colours of the classic palette (ProbeIcon.xpm).
QIcon windowIcon();

} // namespace probe
