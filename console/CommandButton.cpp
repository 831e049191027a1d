/*
 * Paints a push button by hand from palette colours, on top of QAbstractButton's pressed and focus
 * state. Each paint fills the face, then draws two nested edges, the caption and, with focus, the
 * focus frame.
 */
#include "console/CommandButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace probe {

CommandButton::CommandButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

QSize CommandButton::sizeHint() const {
    // Room for the edges and the focus frame around the text: a caption 40 pixels wide and 14 high
    // asks for 56 by 24.
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 16, fm.height() + 10};
}

void CommandButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    p.fillRect(r, pal.button());
    const bool down = isDown();
    // The top and left lines stop one pixel short, so the top right and bottom left corners take
    // the bottomRight colour.
    auto edges = [&](const QRect& e, QPalette::ColorRole topLeft, QPalette::ColorRole bottomRight) {
        p.setPen(pal.color(topLeft));
        p.drawLine(e.topLeft(), e.topRight() - QPoint(1, 0));
        p.drawLine(e.topLeft(), e.bottomLeft() - QPoint(0, 1));
        p.setPen(pal.color(bottomRight));
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    };
    if (down) {
        edges(r, QPalette::Shadow, QPalette::Light);
        edges(r.adjusted(1, 1, -1, -1), QPalette::Dark, QPalette::Midlight);
    } else {
        edges(r, QPalette::Light, QPalette::Shadow);
        edges(r.adjusted(1, 1, -1, -1), QPalette::Midlight, QPalette::Dark);
    }
    const QRect textRect = r.adjusted(2, 2, -2, -2).translated(down ? QPoint(1, 1) : QPoint());
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Set after initFrom(), which fills in the whole widget's rectangle.
        focus.rect = r.adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace probe
