/*
 * Sets up a QLabel so that text such as "<b>" shows literally.
 */
#include "console/PlainLabel.h"

namespace probe {

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setTextFormat(Qt::PlainText);
}

} // namespace probe
