#pragma once

#include <QString>

namespace probe {

// What --help prints: every option, the ports' devices and the files the console keeps.
QString ConsoleUsage();

} // namespace probe
