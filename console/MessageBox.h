#pragma once

#include "UiHooks.h"

#include <QString>

class QWidget;

namespace probe {

// A modal message box with the application's name as its title, one OK button and the exclamation
// (bad input) or critical (port trouble) icon. Returns when the operator has closed it.
void showMessageBox(QWidget* parent, const QString& text, MessageIcon icon);

} // namespace probe
