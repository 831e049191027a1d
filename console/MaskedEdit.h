#pragma once

#include "console/SunkenEdit.h"

namespace probe {

// The two-digit address field: mask of two digits, at most two characters, prompt "_".
//
// maskedText() reads as the field shows it: a position the operator left empty reads as the prompt
// "_" (an empty field "__", a lone 5 typed first "5_", one typed second "_5"), so a text that
// begins with the prompt reads as the number 0. setMaskedText() takes digits; missing positions
// become prompts.
class MaskedEdit : public SunkenEdit {
  public:
    static constexpr QChar kPrompt = u'_';

    explicit MaskedEdit(QWidget* parent = nullptr);

    QString maskedText() const { return displayText(); }
    void setMaskedText(const QString& text) { setText(text); }
};

} // namespace probe
