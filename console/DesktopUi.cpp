#include "console/DesktopUi.h"

#include "console/Form1.h"
#include "console/MessageBox.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace probe {

bool DesktopUi::selectOption(int index) {
    return m_form.selectOption(index);
}

void DesktopUi::messageBox(const QString& text, MessageIcon icon) {
    showMessageBox(&m_form, text, icon);
}

void DesktopUi::portMessageBox(const QString& text, const QString& why) {
    showMessageBox(&m_form, text, MessageIcon::Critical, why);
}

void DesktopUi::portTrouble(int port, const QString& trouble) {
    m_form.setPortTrouble(port - 1, trouble);
    if (trouble.isEmpty())
        return;
    // Standard error first: the message box that follows waits for the operator.
    const QByteArray line =
        QStringLiteral("probe-console: port %1, %2\n").arg(port).arg(trouble).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void DesktopUi::replaceNotice(QPointer<QMessageBox>& shown, const QString& text, MessageIcon icon) {
    if (shown && shown->isVisible()) {
        shown->setText(text);
        shown->raise();
        return;
    }
    shown = showNotice(&m_form, text, icon);
}

void DesktopUi::portLost(const QString& text) {
    // While the notice of an earlier loss still shows, the new one takes its place.
    replaceNotice(m_lostPort, text, MessageIcon::Critical);
}

void DesktopUi::notice(const QString& text) {
    showNotice(&m_form, text, MessageIcon::Exclamation);
}

void DesktopUi::outputNotice(const QString& output, const QString& text) {
    // The broker back takes the place of its "lost the connection", so that no box tells of an
    // outage that has passed.
    replaceNotice(m_outputNotices[output], text, MessageIcon::Exclamation);
}

void DesktopUi::endProgram() {
    // The program may be deep inside a scan or a polling pass: no further event may run, so no
    // unwinding through the event loop. Release the port (and its lock file) first.
    try {
        m_port.setPortOpen(false);
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

} // namespace probe
