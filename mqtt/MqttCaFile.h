#pragma once

#include <QString>

namespace probe {

// Why the file named by --mqtt-cafile cannot serve as the broker's trusted CAs; empty if it holds
// at least one PEM certificate. Never blocks: a FIFO, a device or a folder is refused by its type
// before anything is read from it.
QString MqttCaFileError(const QString& path);

} // namespace probe
