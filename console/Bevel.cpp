#include "console/Bevel.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

#include <algorithm>

namespace probe {

namespace {

// One-pixel lines as solid strips: the same pixels as a one-pixel pen's line from one end to the
// other, both ends included, at a fraction of the cost (the polling loop repaints a few bevels
// for every probe it reads).
void hLine(QPainter& p, int x1, int x2, int y, const QColor& c) {
    p.fillRect(QRect(QPoint(std::min(x1, x2), y), QPoint(std::max(x1, x2), y)), c);
}

void vLine(QPainter& p, int x, int y1, int y2, const QColor& c) {
    p.fillRect(QRect(QPoint(x, std::min(y1, y2)), QPoint(x, std::max(y1, y2))), c);
}

// Top and left edges in one colour, bottom and right in another; r is inclusive.
void drawEdges(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    hLine(p, r.left(), r.right() - 1, r.top(), topLeft);
    vLine(p, r.left(), r.top(), r.bottom() - 1, topLeft);
    hLine(p, r.left(), r.right(), r.bottom(), bottomRight);
    vLine(p, r.right(), r.top(), r.bottom(), bottomRight);
}

} // namespace

void drawBevel(QPainter& p, const QRect& r, BevelKind kind, const QPalette& pal) {
    if (r.width() < 2 || r.height() < 2)
        return;
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    if (antialiased)
        p.setRenderHint(QPainter::Antialiasing, false);
    switch (kind) {
    case BevelKind::Raised:
        drawEdges(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        break;
    case BevelKind::Sunken:
        drawEdges(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        drawEdges(p, r.adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow),
                  pal.color(QPalette::Midlight));
        break;
    case BevelKind::Etched: {
        // The dark outline and, one pixel down and right, the light line: a groove.
        const QColor dark = pal.color(QPalette::Dark);
        const QColor light = pal.color(QPalette::Light);
        hLine(p, r.left(), r.right(), r.top(), dark);
        vLine(p, r.left(), r.top(), r.bottom(), dark);
        hLine(p, r.left() + 1, r.right() - 2, r.top() + 1, light);
        vLine(p, r.left() + 1, r.top() + 1, r.bottom() - 2, light);
        hLine(p, r.left(), r.right(), r.bottom(), light);
        vLine(p, r.right(), r.top(), r.bottom(), light);
        break;
    }
    }
    if (antialiased)
        p.setRenderHint(QPainter::Antialiasing, true);
}

} // namespace probe
