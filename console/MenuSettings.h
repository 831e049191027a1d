#pragma once

#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/SettingsWriter.h"

#include <QList>
#include <QString>

#include <functional>

namespace probe {

// What the operator has set in the menu's dialogs, as the settings files hold it, and the one
// way to keep a change: the keys that changed, written to the user's file. The menu's features
// share it; each reads and changes its own section.
class MenuSettings {
  public:
    MenuSettings(SettingsPaths paths, Settings settings,
                 std::function<void(const QString&)> notice);

    const SettingsPaths& paths() const { return m_paths; }
    const Settings& saved() const { return m_settings; }
    Settings& saved() { return m_settings; }

    // Writes `changes` to the user's settings file; false when there are none, or when the file
    // cannot be written (a notice says why). The caller changes saved() once it is true.
    bool save(const QList<SettingChange>& changes);

  private:
    SettingsPaths m_paths;
    Settings m_settings;
    std::function<void(const QString&)> m_notice;
};

} // namespace probe
