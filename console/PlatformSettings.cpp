#include "PlatformSettings.h"

#include <QtGlobal>

namespace probe {

std::vector<PlatformSetting> ConsolePlatformSettings() {
    return {{QByteArrayLiteral("QT_NO_GLIB"), QByteArrayLiteral("1")},
            {QByteArrayLiteral("QT_XCB_NO_MITSHM"), QByteArrayLiteral("1")}};
}

void UseConsolePlatformSettings() {
    for (const PlatformSetting& s : ConsolePlatformSettings())
        if (!qEnvironmentVariableIsSet(s.name.constData()))
            qputenv(s.name.constData(), s.value);
}

} // namespace probe
