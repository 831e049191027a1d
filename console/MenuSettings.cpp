/*
 * Keeps the settings in memory and writes changed keys through SaveSettings(), whose error text
 * goes to m_notice; an empty list gives false without a notice.
 */
#include "console/MenuSettings.h"

namespace probe {

MenuSettings::MenuSettings(SettingsPaths paths, Settings settings,
                           std::function<void(const QString&)> notice)
    : m_paths(std::move(paths)), m_settings(std::move(settings)), m_notice(std::move(notice)) {}

bool MenuSettings::save(const QList<SettingChange>& changes) {
    if (changes.isEmpty())
        return false;
    QString error;
    if (!SaveSettings(m_paths.user, changes, error)) {
        m_notice(error);
        return false;
    }
    return true;
}

} // namespace probe
