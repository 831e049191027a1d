#include "PlatformSettings.h"

#include <QtGlobal>

namespace probe {

std::vector<PlatformSetting> ConsolePlatformSettings() {
    return {{QByteArrayLiteral("QT_NO_GLIB"), QByteArrayLiteral("1")}};
}

void UseConsolePlatformSettings() {
    for (const PlatformSetting& s : ConsolePlatformSettings())
        if (!qEnvironmentVariableIsSet(s.name.constData()))
            qputenv(s.name.constData(), s.value);
}

} // namespace probe
