#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace probe {

// The scratch file that carries every reading: its first four bytes hold the raw bytes of the
// latest level reply. It is never truncated or removed. The programs keep it as "flt2str" in
// their current directory.
inline constexpr char kScratchFileName[] = "flt2str";

class ScratchFile {
  public:
    explicit ScratchFile(const QString& path) : m_path(path), m_native(QFile::encodeName(path)) {}
    const QString& path() const { return m_path; }
    const char* nativePath() const { return m_native.constData(); }

  private:
    QString m_path;
    QByteArray m_native; // encoded once: every reading opens it
};

// Writes the first four bytes of text to the start of the scratch file and reads them back as a
// little-endian single-precision number. Fewer than four bytes leave the file's later bytes as
// they were (zero bytes when the file is new). A symbolic link in the file's place counts as a
// file that cannot be written; it is never followed. When the file cannot be written or read back,
// the bytes are decoded as they came, zero bytes standing in for missing ones: the panel must show
// the number the probe sent, never one made up by a failing disk.
float BytesToSingle(const QByteArray& text, const ScratchFile& file);

} // namespace probe
