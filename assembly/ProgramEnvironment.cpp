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

// A device named on the command line's side, as a shell names any file: a relative path is
// taken from the current folder ("bus" is ./bus, not /dev/bus). The programs keep it whole,
// since nothing below this file knows where the program started.
QString DeviceFromHere(const QString& device) {
    if (device.isEmpty() || QDir::isAbsolutePath(device))
        return device;
    return QDir::current().absoluteFilePath(device);
}

} // namespace

StartEnvironment TakeStartEnvironment() {
    StartEnvironment environment;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const QByteArray variable = "PROBE_CONSOLE_PORT" + QByteArray::number(n);
        environment.portMap.name(n, DeviceFromHere(qEnvironmentVariable(variable.constData())));
    }
    environment.mqttPassword = TakeVariable(kPasswordVariable);
    environment.hostName = QSysInfo::machineHostName();
    environment.settings =
        SettingsPathsFrom(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath(),
                          qEnvironmentVariable("XDG_CONFIG_DIRS"));
    environment.start = QDateTime::currentDateTime();
    // The XDG base directories take only full paths; without one, ~/.local/state.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    environment.stateFolder = state + QStringLiteral("/probe-console");
    return environment;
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
