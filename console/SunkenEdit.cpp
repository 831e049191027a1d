#include "console/SunkenEdit.h"

#include "console/Bevel.h"

#include <QPainter>

namespace probe {

SunkenEdit::SunkenEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(1, 1, 1, 1); // the edge takes two pixels, the field's own margin the rest
}

void SunkenEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    drawBevel(p, rect(), BevelKind::Sunken, palette());
}

} // namespace probe
