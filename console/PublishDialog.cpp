/*
 * Lays out the broker form on top of StartStopDialog, which supplies the start and stop buttons,
 * and gives back what was entered. The password has its own accessor, apart from the other fields,
 * so a caller that handles the fields does not carry it along.
 */
#include "console/PublishDialog.h"

#include "assembly/SecretMemory.h"
#include "console/FileChooser.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace probe {

PublishDialog::PublishDialog(const Fields& fields, bool passwordFromEnvironment, QWidget* parent)
    : StartStopDialog(QStringLiteral("Publish to a broker"), QStringLiteral("C&onnect"),
                      QStringLiteral("&Disconnect"), parent),
      m_url(new QLineEdit(fields.url, this)), m_topic(new QLineEdit(fields.topic, this)),
      m_caFile(new QLineEdit(fields.caFile, this)), m_user(new QLineEdit(fields.user, this)),
      m_password(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PublishDialog"));
    m_url->setObjectName(QStringLiteral("BrokerUrl"));
    m_url->setPlaceholderText(QStringLiteral("mqtt://host[:port] or mqtts://host[:port]"));
    m_topic->setObjectName(QStringLiteral("BrokerTopic"));
    m_topic->setPlaceholderText(QStringLiteral("probe-console/<host name>"));
    m_caFile->setObjectName(QStringLiteral("BrokerCaFile"));
    m_caFile->setPlaceholderText(QStringLiteral("mqtts only; empty: the system's store"));
    m_user->setObjectName(QStringLiteral("BrokerUser"));
    m_password->setObjectName(QStringLiteral("BrokerPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // textEdited comes from the user's edits and not from setText(), so the guard is called from
    // the first change to the password on, before password() can return anything typed.
    connect(m_password, &QLineEdit::textEdited, this, [] { GuardSecretMemory(); });
    if (passwordFromEnvironment) {
        // A disabled field stays empty, so password() returns an empty array and the caller sees
        // that nothing was typed.
        m_password->setEnabled(false);
        m_password->setPlaceholderText(QStringLiteral("from PROBE_CONSOLE_MQTT_PASSWORD"));
    } else {
        m_password->setPlaceholderText(QStringLiteral("kept in the desktop's keyring"));
    }

    auto* caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(
        BrowseButton(*m_caFile, FileChoice::FileToRead, QStringLiteral("The broker's CA file"),
                     QStringLiteral("Certificates (*.pem *.crt);;Every file (*)"), this));
    form().addRow(QStringLiteral("&URL:"), m_url);
    form().addRow(QStringLiteral("&Topic:"), m_topic);
    // A row of two widgets has no field for its label's letter: the label names it.
    auto* caLabel = new QLabel(QStringLiteral("&CA file:"), this);
    caLabel->setBuddy(m_caFile);
    form().addRow(caLabel, caRow);
    form().addRow(QStringLiteral("U&ser:"), m_user);
    form().addRow(QStringLiteral("&Password:"), m_password);
}

// Blanks around a pasted value are dropped here, while password() returns its text untrimmed,
// since a blank can be part of a password.
PublishDialog::Fields PublishDialog::fields() const {
    return {m_url->text().trimmed(), m_topic->text().trimmed(), m_caFile->text().trimmed(),
            m_user->text().trimmed()};
}

QByteArray PublishDialog::password() const {
    return m_password->text().toUtf8();
}

} // namespace probe
