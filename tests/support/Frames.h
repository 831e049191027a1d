#pragma once

#include <QByteArray>

namespace probe::test {

// A frame the console sends: "#05?T*" asks the probe at 05 for its level, "#05?v*" for its
// identity (and clears it during a scan).
inline QByteArray Frame(int address, const char* command) {
    return '#' + QByteArray::number(address).rightJustified(2, '0') + command + '*';
}

} // namespace probe::test
