#pragma once

#include <QByteArray>

namespace probe {

// The scratch file in the current directory that carries every reading: its first four bytes
// hold the raw bytes of the latest level reply. It is never truncated or removed.
inline constexpr char kScratchFile[] = "flt2str";

// Writes the first four bytes of text to the start of the scratch file and reads them back as a
// little-endian single-precision number. Fewer than four bytes leave the file's later bytes as
// they were (zero bytes when the file is new). When the file cannot be written or read back, the
// bytes are decoded as they came, zero bytes standing in for missing ones: the panel must show
// the number the probe sent, never one made up by a failing disk.
float BytesToSingle(const QByteArray& text);

} // namespace probe
