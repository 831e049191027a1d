#include "DesktopUi.h"

#include "Form1.h"
#include "MessageBox.h"

#include <cstdio>
#include <cstdlib>

namespace probe {

bool DesktopUi::selectOption(int index)
{
    return m_form.selectOption(index);
}

void DesktopUi::messageBox(const QString& text, MessageIcon icon)
{
    showMessageBox(&m_form, text, icon);
}

void DesktopUi::endProgram()
{
    // The program may be deep inside a scan or a polling pass: no further event may run, so no
    // unwinding through the event loop. Release the port (and its lock file) first.
    try {
        m_port.setPortOpen(false);
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

}  // namespace probe
