#pragma once

#include <functional>

class QDialog;
class QDialogButtonBox;

namespace probe {

// The buttons of a dialog whose fields take effect when they are applied: Apply applies them, OK
// applies them and closes the dialog when they were taken, Close closes it as it stands. Apply is
// named "Apply" for the tests.
QDialogButtonBox* ApplyButtons(QDialog& dialog, std::function<bool()> apply);

} // namespace probe
