#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace probe {

// Publish to a broker...: the broker's URL, topic prefix, CA file, user name and password;
// Connect and Disconnect. The dialog only asks; its owner acts on connectRequested() and
// disconnectRequested() and tells how things stand with showState(). The password field is
// never filled from anywhere: what is typed goes to the broker and to the desktop's keyring.
class PublishDialog : public QDialog {
    Q_OBJECT

  public:
    struct Fields {
        QString url; // mqtt://host[:port] or mqtts://host[:port], without the user
        QString topic;
        QString caFile;
        QString user;
    };
    PublishDialog(const Fields& fields, bool passwordFromEnvironment, QWidget* parent);

    Fields fields() const;
    QByteArray password() const;
    void showState(const QString& state, bool publishing);

  signals:
    void connectRequested();
    void disconnectRequested();

  private:
    QLineEdit* m_url;
    QLineEdit* m_topic;
    QLineEdit* m_caFile;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_state;
    QWidget* m_disconnect = nullptr;
};

} // namespace probe
