/*
 * Works out the two settings paths from the values passed in, without reading the environment or
 * checking that either file exists.
 */
#include "settings/SettingsPaths.h"

#include <QDir>
#include <QStringList>

namespace probe {

namespace {
const QString kFileBelowConfig = QStringLiteral("/probe-console/probe-console.conf");
} // namespace

SettingsPaths SettingsPathsFrom(const QString& xdgConfigHome, const QString& home,
                                const QString& xdgConfigDirs) {
    SettingsPaths paths;
    const QString userConfig = QDir::isAbsolutePath(xdgConfigHome)
                                   ? xdgConfigHome
                                   : QDir::cleanPath(home + QStringLiteral("/.config"));
    paths.user = QDir::cleanPath(userConfig + kFileBelowConfig);

    QString systemConfig = QStringLiteral("/etc/xdg");
    // Only the first absolute folder counts: "conf::/a:/b" passes over the relative entry and the
    // empty part and gives /a.
    for (const QString& folder : xdgConfigDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) {
            systemConfig = folder;
            break;
        }
    }
    paths.system = QDir::cleanPath(systemConfig + kFileBelowConfig);
    return paths;
}

} // namespace probe
