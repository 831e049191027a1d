/*
 * Adds two text fields, preset by the caller, to a start/stop dialog and hands their text back
 * without outer spaces.
 */
#include "console/InstrumentDialog.h"

#include <QFormLayout>
#include <QLineEdit>

namespace probe {

InstrumentDialog::InstrumentDialog(const QString& listen, const QString& allow,
                                   const QString& emptyListen, QWidget* parent)
    : StartStopDialog(QStringLiteral("Instrument (SCPI)"), QStringLiteral("&Start"),
                      QStringLiteral("S&top"), parent),
      m_listen(new QLineEdit(listen, this)), m_allow(new QLineEdit(allow, this)) {
    setObjectName(QStringLiteral("InstrumentDialog"));
    m_listen->setObjectName(QStringLiteral("ListenEdit"));
    // Shown only while the field is empty, so emptyListen never becomes part of what listen()
    // returns.
    m_listen->setPlaceholderText(
        QStringLiteral("empty: %1, this machine only; or ADDRESS:PORT").arg(emptyListen));
    m_allow->setObjectName(QStringLiteral("AllowEdit"));
    m_allow->setPlaceholderText(QStringLiteral("every client; or 192.168.1.0/24,10.1.2.3"));
    // addRow makes the label the field's buddy: Alt+L focuses it, clear of the buttons' S and T.
    form().addRow(QStringLiteral("&Listen on:"), m_listen);
    form().addRow(QStringLiteral("&Clients from:"), m_allow);
}

// Spaces alone come back as an empty string, like a blank field.
QString InstrumentDialog::listen() const {
    return m_listen->text().trimmed();
}

QString InstrumentDialog::allow() const {
    return m_allow->text().trimmed();
}

} // namespace probe
