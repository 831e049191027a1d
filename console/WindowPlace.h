#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace probe {

// Where a new window of `size` goes beside the main window `beside` (both as the window system
// frames them): wholly on `screen`, clear of the main window and, as far as there is room, of the
// windows already `open`. Tried in turn: to its right, to its left, below and above it, each side
// from its top (or left) end along it; the first place clear of the main window and the others
// wins, then the first clear of the main window alone. Without room beside it on the screen, the
// place that covers the least of it.
QPoint PlaceBeside(const QRect& beside, const QSize& size, const QRect& screen,
                   const std::vector<QRect>& open);

} // namespace probe
