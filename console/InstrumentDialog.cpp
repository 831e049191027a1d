/*
 * Collects a listening address and a client filter in two text fields and passes Start and Stop on
 * as signals. It starts and checks nothing itself: the owner reads listen() and allow() when a
 * signal arrives, acts, and reports the outcome through showState().
 */
#include "console/InstrumentDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace probe {

InstrumentDialog::InstrumentDialog(const QString& listen, const QString& allow, QWidget* parent)
    : QDialog(parent), m_listen(new QLineEdit(listen, this)), m_allow(new QLineEdit(allow, this)),
      m_state(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Instrument (SCPI)"));
    setObjectName(QStringLiteral("InstrumentDialog"));
    m_listen->setObjectName(QStringLiteral("ListenEdit"));
    m_listen->setPlaceholderText(QStringLiteral("5025 (this machine only), or ADDRESS:5025"));
    m_allow->setObjectName(QStringLiteral("AllowEdit"));
    m_allow->setPlaceholderText(QStringLiteral("every client; or 192.168.1.0/24,10.1.2.3"));
    m_state->setObjectName(QStringLiteral("InstrumentState"));
    // The state is shown literally, even when a message contains something that looks like markup.
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Listen on:"), m_listen);
    form->addRow(QStringLiteral("&Clients from:"), m_allow);

    auto* buttons = new QDialogButtonBox(this);
    // The action role neither accepts nor rejects, so the dialog stays open after Start and Stop;
    // Close alone leads to reject().
    QPushButton* start = buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::ActionRole);
    QPushButton* stop = buttons->addButton(QStringLiteral("S&top"), QDialogButtonBox::ActionRole);
    start->setObjectName(QStringLiteral("StartListening"));
    stop->setObjectName(QStringLiteral("StopListening"));
    // Enabled until the first showState(), which also fills the empty state label.
    m_stop = stop;
    buttons->addButton(QDialogButtonBox::Close);
    connect(start, &QPushButton::clicked, this, &InstrumentDialog::startRequested);
    connect(stop, &QPushButton::clicked, this, &InstrumentDialog::stopRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_state);
    layout->addWidget(buttons);
}

QString InstrumentDialog::listen() const {
    return m_listen->text().trimmed();
}

QString InstrumentDialog::allow() const {
    // Blanks alone read as empty, which means every client.
    return m_allow->text().trimmed();
}

void InstrumentDialog::showState(const QString& state, bool listening) {
    m_state->setText(state);
    m_stop->setEnabled(listening);
}

} // namespace probe
