#include "console/MaskedEdit.h"

namespace probe {

MaskedEdit::MaskedEdit(QWidget* parent) : SunkenEdit(parent) {
    // "0": a digit may stand here; the operator may leave it empty.
    setInputMask(QStringLiteral("00;") + kPrompt);
    setMaxLength(2);
}

} // namespace probe
