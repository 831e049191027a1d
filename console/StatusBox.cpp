#include "StatusBox.h"

namespace probe {

StatusBox::StatusBox(QWidget* parent) : SunkenEdit(parent) {
    setAlignment(Qt::AlignCenter);
    setReadOnly(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    setPalette(pal);
}

} // namespace probe
