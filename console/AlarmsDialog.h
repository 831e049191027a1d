#pragma once

#include "readings/AlarmSettings.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace probe {

class ConsoleAlarms;

// "Alarms": the limits, the warning share, the averaging and the lower bound in force (from the
// settings file), and the alarms of this run, newest first: raised (time), probe, state, the
// value that raised it, the peak while raised, cleared (time), acknowledged. Acknowledge takes
// the selected probe's raised state as seen: the broker and the alarm file hear of it.
// The list follows the alarms once a second while the dialog is open.
class AlarmsDialog final : public QDialog {
  public:
    AlarmsDialog(ConsoleAlarms& alarms, QWidget* parent);

    QTableWidget& table() const { return *m_table; }
    void refresh();
    void acknowledgeSelected();

  private:
    ConsoleAlarms& m_alarms;
    QLabel* m_settings;
    QTableWidget* m_table;
};

// The settings in words: "Limit 10 V/m (05: 3.5 V/m); warning at 80 % of the limit; each
// reading on its own; lower bound 2 V/m; hysteresis 5 %".
QString AlarmSettingsWords(const AlarmSettings& settings);

} // namespace probe
