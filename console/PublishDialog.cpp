#include "console/PublishDialog.h"

#include "assembly/SecretMemory.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace probe {

PublishDialog::PublishDialog(const Fields& fields, bool passwordFromEnvironment, QWidget* parent)
    : QDialog(parent), m_url(new QLineEdit(fields.url, this)),
      m_topic(new QLineEdit(fields.topic, this)), m_caFile(new QLineEdit(fields.caFile, this)),
      m_user(new QLineEdit(fields.user, this)), m_password(new QLineEdit(this)),
      m_state(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Publish to a broker"));
    setObjectName(QStringLiteral("PublishDialog"));
    m_url->setPlaceholderText(QStringLiteral("mqtt://host[:port] or mqtts://host[:port]"));
    m_topic->setPlaceholderText(QStringLiteral("probe-console/<host name>"));
    m_caFile->setPlaceholderText(QStringLiteral("mqtts only; empty: the system's store"));
    m_password->setEchoMode(QLineEdit::Password);
    connect(m_password, &QLineEdit::textEdited, this, [] { GuardSecretMemory(); });
    if (passwordFromEnvironment) {
        m_password->setEnabled(false);
        m_password->setPlaceholderText(QStringLiteral("from PROBE_CONSOLE_MQTT_PASSWORD"));
    } else {
        m_password->setPlaceholderText(QStringLiteral("kept in the desktop's keyring"));
    }
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&URL:"), m_url);
    form->addRow(QStringLiteral("&Topic:"), m_topic);
    form->addRow(QStringLiteral("&CA file:"), m_caFile);
    form->addRow(QStringLiteral("U&ser:"), m_user);
    form->addRow(QStringLiteral("&Password:"), m_password);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* connectButton =
        buttons->addButton(QStringLiteral("C&onnect"), QDialogButtonBox::ActionRole);
    QPushButton* disconnectButton =
        buttons->addButton(QStringLiteral("&Disconnect"), QDialogButtonBox::ActionRole);
    m_disconnect = disconnectButton;
    buttons->addButton(QDialogButtonBox::Close);
    connect(connectButton, &QPushButton::clicked, this, &PublishDialog::connectRequested);
    connect(disconnectButton, &QPushButton::clicked, this, &PublishDialog::disconnectRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_state);
    layout->addWidget(buttons);
}

PublishDialog::Fields PublishDialog::fields() const {
    return {m_url->text().trimmed(), m_topic->text().trimmed(), m_caFile->text().trimmed(),
            m_user->text().trimmed()};
}

QByteArray PublishDialog::password() const {
    return m_password->text().toUtf8();
}

void PublishDialog::showState(const QString& state, bool publishing) {
    m_state->setText(state);
    m_disconnect->setEnabled(publishing);
}

} // namespace probe
