#include "PlatformSettings.h"

#include <QtGlobal>

#include <algorithm>

namespace probe {

std::vector<PlatformSetting> ConsolePlatformSettings() {
    return {{QByteArrayLiteral("QT_NO_GLIB"), QByteArrayLiteral("1")}};
}

void UseConsolePlatformSettings(const std::vector<std::string>& leftAtQtsDefault) {
    for (const PlatformSetting& s : ConsolePlatformSettings())
        if (std::find(leftAtQtsDefault.begin(), leftAtQtsDefault.end(), s.name.toStdString()) ==
                leftAtQtsDefault.end() &&
            !qEnvironmentVariableIsSet(s.name.constData()))
            qputenv(s.name.constData(), s.value);
}

} // namespace probe
