/*
 * Lists the environment variables the console sets for Qt and hands those the caller did not
 * exclude to SetEnvironmentDefaults in one call.
 */
#include "console/PlatformSettings.h"

#include "assembly/ProgramEnvironment.h"

#include <algorithm>

namespace probe {

std::vector<PlatformSetting> ConsolePlatformSettings() {
    return {{QByteArrayLiteral("QT_NO_GLIB"), QByteArrayLiteral("1")},
            {QByteArrayLiteral("QT_XCB_NO_MITSHM"), QByteArrayLiteral("1")}};
}

void UseConsolePlatformSettings(const std::vector<std::string>& leftAtQtsDefault) {
    std::vector<EnvironmentDefault> defaults;
    // Names are compared exactly, so one in leftAtQtsDefault that matches no setting has no
    // effect.
    for (const PlatformSetting& s : ConsolePlatformSettings())
        if (std::find(leftAtQtsDefault.begin(), leftAtQtsDefault.end(), s.name.toStdString()) ==
            leftAtQtsDefault.end())
            defaults.push_back({s.name, s.value});
    SetEnvironmentDefaults(defaults);
}

} // namespace probe
