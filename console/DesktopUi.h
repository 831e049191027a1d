#pragma once

#include "assembly/UiHooks.h"
#include "link/CommPort.h"

#include <QHash>
#include <QPointer>
#include <QString>

class QMessageBox;

namespace probe {

class Form1;

// The console's hooks on a real desktop: the window's option buttons, modal message boxes (a
// port's with why it did not open beside the console's words), why a port did not open in its
// button's tooltip and on standard error, notices that leave the program running (a lost port's,
// an output's, each taking the place of the one before it that still shows), and a program end
// that releases the port and stops at once, wherever it is called from.
class DesktopUi final : public UiHooks {
  public:
    DesktopUi(Form1& form, CommPort& port) : m_form(form), m_port(port) {}
    bool selectOption(int index) override;
    void messageBox(const QString& text, MessageIcon icon) override;
    void portMessageBox(const QString& text, const QString& why) override;
    void portTrouble(int port, const QString& trouble) override;
    void portLost(const QString& text) override;
    void notice(const QString& text) override;
    void outputNotice(const QString& output, const QString& text) override;
    [[noreturn]] void endProgram() override;

  private:
    // Shows `text` in the notice `shown` holds while it still shows, otherwise in a new one.
    void replaceNotice(QPointer<QMessageBox>& shown, const QString& text, MessageIcon icon);

    Form1& m_form;
    CommPort& m_port;
    QPointer<QMessageBox> m_lostPort;
    QHash<QString, QPointer<QMessageBox>> m_outputNotices; // by output
};

} // namespace probe
