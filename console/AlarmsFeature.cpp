#include "console/AlarmsFeature.h"

#include "console/AlarmFields.h"
#include "console/AlarmsDialog.h"
#include "console/ConsoleAssembly.h"

namespace probe {

void AlarmsFeature::open() {
    // Not modal: the dialog stays while the operator watches the alarms come and go.
    AlarmsDialog& dialog = m_assembly.alarms().dialog(&m_assembly.form());
    connect(&dialog, &AlarmsDialog::settingsChosen, this, &AlarmsFeature::apply,
            Qt::UniqueConnection);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void AlarmsFeature::apply(const AlarmSettings& settings) {
    const QList<SettingChange> changes =
        AlarmSettingChanges(m_assembly.alarms().settings(), settings);
    if (changes.isEmpty())
        return;
    m_settings.save(changes);
    ChangeAlarms(m_assembly.outputs(), settings, m_assembly.outputSite());
}

} // namespace probe
