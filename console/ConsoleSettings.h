#pragma once

#include "ConsoleCommandLine.h"
#include "SettingsFile.h"

#include <QDateTime>
#include <QString>

namespace probe {

// The outputs that the settings file asks for, where the command line names none of that kind:
// with [record] automatic=true a new file in the folder, named by `start`, as --record FILE
// records; with [mqtt] url= the broker, with the file's topic and CA file, as --mqtt would.
void UseSettings(ConsoleCommandLine& line, const Settings& settings, const QDateTime& start,
                 const QString& hostName);

} // namespace probe
