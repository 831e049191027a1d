#include "Bevel.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace probe {

namespace {

// Top and left edges in one colour, bottom and right in another; r is inclusive.
void drawEdges(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

} // namespace

void drawBevel(QPainter& p, const QRect& r, BevelKind kind, const QPalette& pal) {
    if (r.width() < 2 || r.height() < 2)
        return;
    p.save();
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
    case BevelKind::Etched:
        // The dark line and, one pixel down and right, the light line: a groove.
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left() + 1, r.top() + 1, r.right() - 2, r.top() + 1);
        p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 2);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        break;
    }
    p.restore();
}

} // namespace probe
