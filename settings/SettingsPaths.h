#pragma once

#include <QString>

namespace probe {

// Where the settings file lives: the user's, and the system-wide defaults below it.
struct SettingsPaths {
    QString user;   // $XDG_CONFIG_HOME/probe-console/probe-console.conf
    QString system; // /etc/xdg/probe-console/probe-console.conf (the first of $XDG_CONFIG_DIRS)
};

// The paths from the values of XDG_CONFIG_HOME, HOME and XDG_CONFIG_DIRS (empty when unset). As
// the desktop's rules say: a relative folder in a variable is ignored, the user's folder is
// ~/.config without one, and the system's folders are /etc/xdg without any.
SettingsPaths SettingsPathsFrom(const QString& xdgConfigHome, const QString& home,
                                const QString& xdgConfigDirs);

} // namespace probe
