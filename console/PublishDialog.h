#pragma once

#include "console/StartStopDialog.h"

#include <QByteArray>
#include <QString>

class QLineEdit;

namespace probe {

// Publish to a broker...: the broker's URL, topic prefix, CA file, user name and password;
// Connect and Disconnect. The password field is never filled from anywhere: what is typed goes
// to the broker and to the desktop's keyring.
class PublishDialog final : public StartStopDialog {
    Q_OBJECT

  public:
    struct Fields {
        QString url; // mqtt://host[:port] or mqtts://host[:port], a user in it or not
        QString topic;
        QString caFile;
        QString user;
    };
    PublishDialog(const Fields& fields, bool passwordFromEnvironment, QWidget* parent);

    Fields fields() const;
    QByteArray password() const;

  private:
    QLineEdit* m_url;
    QLineEdit* m_topic;
    QLineEdit* m_caFile;
    QLineEdit* m_user;
    QLineEdit* m_password;
};

} // namespace probe
