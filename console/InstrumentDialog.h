#pragma once

#include "console/StartStopDialog.h"

#include <QString>

class QLineEdit;

namespace probe {

// Instrument (SCPI)...: where the instrument server listens ([ADDRESS:]PORT; empty: the place
// `emptyListen` names) and the clients it takes (networks; empty: every one), Start and Stop.
class InstrumentDialog final : public StartStopDialog {
    Q_OBJECT

  public:
    InstrumentDialog(const QString& listen, const QString& allow, const QString& emptyListen,
                     QWidget* parent);

    QString listen() const;
    QString allow() const;

  private:
    QLineEdit* m_listen;
    QLineEdit* m_allow;
};

} // namespace probe
