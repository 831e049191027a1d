#pragma once

#include "console/AlarmFields.h"
#include "values/AlarmSettings.h"
#include "values/DisplayUnit.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace probe {

class ConsoleAlarms;

// "Alarms": the limit, the warning share, the averaging, the lower bound, the hysteresis and
// the probes' own limits and bounds, to edit; the settings in force in words, in the unit the
// window shows; and the alarms of this run, newest first: raised (time), probe, state, the value
// that raised it, the peak while raised, cleared (time), acknowledged, and the times it was
// raised within its episode. Acknowledge takes the selected probe's alarms as seen (its raised
// state: the broker and the alarm file hear of it; and those over), Acknowledge all every
// probe's.
//
// OK and Apply read the fields as the settings file is read: a value that makes no sense is
// named under the fields, which keep what was typed, and nothing is set; otherwise
// settingsChosen() hands the settings to the dialog's owner, which saves and applies them (OK
// then closes the dialog). The words and the list follow the alarms once a second while the
// dialog is open. Not modal.
class AlarmsDialog final : public QDialog {
    Q_OBJECT

  public:
    AlarmsDialog(ConsoleAlarms& alarms, QWidget* parent);

    QTableWidget& table() const { return *m_table; }
    AlarmFields fields() const;
    void setFields(const AlarmFields& fields);
    // Why the fields were not taken, empty when they were.
    QString problems() const;
    QString settingsText() const;
    void refresh();
    void acknowledgeSelected();
    // As Apply does; false when a field makes no sense.
    bool apply();

  signals:
    void settingsChosen(const probe::AlarmSettings& settings);

  private:
    ConsoleAlarms& m_alarms;
    QLineEdit* m_limit;
    QLineEdit* m_warning;
    QLineEdit* m_average;
    QLineEdit* m_lower;
    QLineEdit* m_hysteresis;
    QLineEdit* m_probeLimits;
    QLineEdit* m_probeLowers;
    QLabel* m_problems;
    QLabel* m_settings;
    QTableWidget* m_table;
};

// The settings in words, levels in the unit given: "Limit 10 V/m (05: 3.5 V/m); warning at 80 %
// of the limit; each reading on its own; lower bound 2 V/m; hysteresis 5 %". In "% of limit"
// the limits stay in V/m (each is 100 % of itself) and a lower bound is a share of its limit.
QString AlarmSettingsWords(const AlarmSettings& settings, DisplayUnit unit);

} // namespace probe
