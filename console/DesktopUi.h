#pragma once

#include "CommPort.h"
#include "UiHooks.h"

namespace probe {

class Form1;

// The console's hooks on a real desktop: the window's option buttons, modal message boxes, and a
// program end that releases the port and stops at once, wherever it is called from.
class DesktopUi final : public UiHooks {
public:
    DesktopUi(Form1& form, CommPort& port) : m_form(form), m_port(port) {}
    bool selectOption(int index) override;
    void messageBox(const QString& text, MessageIcon icon) override;
    [[noreturn]] void endProgram() override;

private:
    Form1& m_form;
    CommPort& m_port;
};

}  // namespace probe
