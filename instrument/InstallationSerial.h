#pragma once

#include <QString>

namespace probe {

// The instrument's serial number for *IDN?, stable for the installation: twelve hexadecimal
// digits made once, at random, and kept in `stateFolder`/instrument-serial (the folder made for
// the user alone when it is missing), so that a test log names the same instrument run after
// run whatever the host is called, and two installations never share one. Two programs that start
// at once agree on it (the file is made whole, once). "0", IEEE 488.2's "no serial number", when
// the folder can be neither read nor written, or holds something else in its place.
QString InstallationSerial(const QString& stateFolder);

} // namespace probe
