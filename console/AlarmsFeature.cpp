/*
 * Links the alarms to the menu, the strip and the settings file. The menu and strip texts are
 * worked out from the history's unacknowledged count at each call, with nothing cached here.
 * open() connects the dialog's settingsChosen() to apply(), which saves the differences and then
 * puts the settings in force.
 */
#include "console/AlarmsFeature.h"

#include "console/AlarmFields.h"
#include "console/AlarmsDialog.h"
#include "console/ConsoleAssembly.h"

namespace probe {

QString AlarmsFeature::state() const {
    const int waiting = m_assembly.alarms().history().unacknowledged();
    return waiting > 0 ? QStringLiteral("%1 to acknowledge").arg(waiting) : QString();
}

QString AlarmsFeature::stripText() const {
    const ConsoleAlarms& alarms = m_assembly.alarms();
    // Waiting alarms come before the on/off state, so they still show when there is no alarm
    // output.
    if (const int waiting = alarms.history().unacknowledged(); waiting > 0)
        return waiting == 1 ? QStringLiteral("1 alarm to acknowledge")
                            : QStringLiteral("%1 alarms to acknowledge").arg(waiting);
    return alarms.output() ? QStringLiteral("No alarm to acknowledge")
                           : QStringLiteral("Alarms off");
}

bool AlarmsFeature::stripAlerts() const {
    return m_assembly.alarms().history().unacknowledged() > 0;
}

void AlarmsFeature::open() {
    // Not modal: the dialog stays while the operator watches the alarms come and go.
    AlarmsDialog& dialog = m_assembly.alarms().dialog(&m_assembly.form());
    // open() connects at every call; UniqueConnection keeps a dialog that is already connected
    // from running apply() twice for one OK.
    connect(&dialog, &AlarmsDialog::settingsChosen, this, &AlarmsFeature::apply,
            Qt::UniqueConnection);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void AlarmsFeature::apply(const AlarmSettings& settings) {
    // Compared before ChangeAlarms() runs, while alarms() still gives the old settings. When no
    // key differs, neither the file nor the outputs are touched.
    const QList<SettingChange> changes =
        AlarmSettingChanges(m_assembly.alarms().settings(), settings);
    if (changes.isEmpty())
        return;
    m_settings.save(changes);
    ChangeAlarms(m_assembly.outputs(), settings, m_assembly.outputSite());
}

} // namespace probe
