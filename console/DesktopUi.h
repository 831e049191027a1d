#pragma once

#include "assembly/UiHooks.h"
#include "link/CommPort.h"

#include <QPointer>

class QMessageBox;

namespace probe {

class Form1;

// The console's hooks on a real desktop: the window's option buttons, modal message boxes, why a
// port did not open in its button's tooltip and on standard error, a lost-port notice that leaves
// the program running, and a program end that releases the port and stops at once, wherever it
// is called from.
class DesktopUi final : public UiHooks {
  public:
    DesktopUi(Form1& form, CommPort& port) : m_form(form), m_port(port) {}
    bool selectOption(int index) override;
    void messageBox(const QString& text, MessageIcon icon) override;
    void portTrouble(int port, const QString& trouble) override;
    void portLost(const QString& text) override;
    void notice(const QString& text) override;
    [[noreturn]] void endProgram() override;

  private:
    Form1& m_form;
    CommPort& m_port;
    QPointer<QMessageBox> m_notice;
};

} // namespace probe
