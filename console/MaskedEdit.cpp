#include "console/MaskedEdit.h"

namespace probe {

MaskedEdit::MaskedEdit(QWidget* parent) : SunkenEdit(parent) {
    // "0": a digit may stand here; the operator may leave it empty.
    setInputMask(QStringLiteral("00;") + kPrompt);
    setMaxLength(2);
    // A right click here opens the window's menu, as everywhere on the window, not a text menu.
    setContextMenuPolicy(Qt::NoContextMenu);
}

} // namespace probe
