#include "assembly/ProgramEnvironment.h"

#include "assembly/SecretMemory.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace probe {

namespace {

constexpr const char* kPasswordVariable = "PROBE_CONSOLE_MQTT_PASSWORD";

QByteArray TakeVariable(const char* name) {
    char* value = std::getenv(name);
    if (!value)
        return {};
    if (*value)
        GuardSecretMemory(); // before the copy is made
    QByteArray taken(value);
    // The bytes themselves, wherever they live (the start-up block /proc/<pid>/environ shows).
    std::memset(value, 0, std::strlen(value));
    qunsetenv(name);
    return taken;
}

} // namespace

QString StateFolderFrom(const QString& xdgStateHome, const QString& home) {
    // As the desktop's rules say: a relative folder in the variable is ignored.
    const QString base = QDir::isAbsolutePath(xdgStateHome) ? xdgStateHome
                         : home.isEmpty()                   ? QString()
                                          : home + QStringLiteral("/.local/state");
    return base.isEmpty() ? QString() : base + QStringLiteral("/probe-console");
}

StartEnvironment TakeStartEnvironment() {
    StartEnvironment environment;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const QByteArray variable = "PROBE_CONSOLE_PORT" + QByteArray::number(n);
        environment.portMap.name(n, qEnvironmentVariable(variable.constData()));
    }
    environment.mqttPassword = TakeVariable(kPasswordVariable);
    environment.hostName = QSysInfo::machineHostName();
    environment.settings =
        SettingsPathsFrom(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath(),
                          qEnvironmentVariable("XDG_CONFIG_DIRS"));
    environment.start = QDateTime::currentDateTime();
    return environment;
}

QString StateFolder() {
    return StateFolderFrom(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

QString PicturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

ScratchFile ScratchFileInWorkingDirectory() {
    return ScratchFile(QString::fromLatin1(kScratchFileName));
}

ScratchFile ScratchFileInRuntimeFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/probe-console";
    QDir().mkpath(folder);
    return ScratchFile(folder + QLatin1Char('/') + QString::fromLatin1(kScratchFileName));
}

void SetEnvironmentDefaults(const std::vector<EnvironmentDefault>& defaults) {
    for (const EnvironmentDefault& d : defaults)
        if (!qEnvironmentVariableIsSet(d.name.constData()))
            qputenv(d.name.constData(), d.value);
}

} // namespace probe
