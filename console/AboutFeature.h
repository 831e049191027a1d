#pragma once

#include "console/MenuFeature.h"
#include "settings/SettingsPaths.h"

#include <QStringList>

#include <functional>

namespace probe {

class ConsoleAssembly;

// About: the version, the settings files, and how each of the menu's features stands (their
// about lines), in a box that waits for nobody.
class AboutFeature final : public MenuFeature {
  public:
    AboutFeature(ConsoleAssembly& assembly, SettingsPaths paths, QString version,
                 std::function<QStringList()> featureLines);

    QString text() const override { return QStringLiteral("About"); }
    void open() override;

    // What the box says.
    QString aboutText() const;

  private:
    ConsoleAssembly& m_assembly;
    SettingsPaths m_paths;
    QString m_version;
    std::function<QStringList()> m_featureLines;
};

} // namespace probe
