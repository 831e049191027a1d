#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace probe {

// Instrument (SCPI)...: where the instrument server listens ([ADDRESS:]PORT) and the clients it
// takes (networks; empty: every one), Start and Stop.
// The dialog only asks; its owner acts on startRequested() and stopRequested() and tells it how
// things stand with showState().
class InstrumentDialog : public QDialog {
    Q_OBJECT

  public:
    InstrumentDialog(const QString& listen, const QString& allow, QWidget* parent);

    QString listen() const;
    QString allow() const;
    // "Listening on 127.0.0.1:5025, 2 clients", "Not listening" or why it cannot listen; the
    // Stop button follows.
    void showState(const QString& state, bool listening);

  signals:
    void startRequested();
    void stopRequested();

  private:
    QLineEdit* m_listen;
    QLineEdit* m_allow;
    QLabel* m_state;
    QWidget* m_stop;
};

} // namespace probe
