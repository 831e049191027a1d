#pragma once

#include "assembly/UiHooks.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace probe {

// A modal message box with the application's name as its title, one OK button and the exclamation
// (bad input) or critical (port trouble) icon; `detail`, when given, in the box's smaller text
// under `text`. Returns when the operator has closed it.
void showMessageBox(QWidget* parent, const QString& text, MessageIcon icon,
                    const QString& detail = {});

// The same box, but shown without waiting for the operator: the program goes on while it shows.
// It deletes itself when closed.
QMessageBox* showNotice(QWidget* parent, const QString& text, MessageIcon icon);

} // namespace probe
