#pragma once

#include "SunkenEdit.h"

namespace probe {

// The one-line status text: centred on the button face. Only the program writes it, so the
// operator cannot type into it (the text can still be selected and copied).
class StatusBox : public SunkenEdit {
  public:
    explicit StatusBox(QWidget* parent = nullptr);
};

} // namespace probe
