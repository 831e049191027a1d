#pragma once

#include <QStringList>

#include <cstdio>

namespace probe {

// probe-cli verify FILE...: each file checked against the checksum beside it (a recording's
// file that rotated closed with one), a line for each on `out` ("run.csv: OK", "run.csv:
// FAILED: truncated: 1200 of 2400 bytes"). 0 when every file matches, 1 otherwise.
int VerifyCommand(const QStringList& files, std::FILE* out);

} // namespace probe
