#pragma once

#include <QByteArray>
#include <QString>

namespace probe {

// A recording's file that is closed for good, with its checksum beside it: "run.csv" and
// "run.csv.sha256", which `sha256sum -c` reads as well:
//
//   # 48213 bytes, 1002 rows
//   9f2c...e1  run.csv
//
// A file is closed in this order, each step on the disk before the next: its rows (fdatasync,
// the caller's), its final name (rename, never over another file), the folder (fsync), and then
// the checksum (written under a name of its own, synced, renamed beside the file, the folder
// synced again). A program killed at any moment leaves either a file with a checksum that
// matches it, or a file without one (still whole to its last row).

// Gives the file written at `openPath` its final name, `finalPath` (or the first of
// "NAME-2.csv", "NAME-3.csv"... that is free: `finalPath` says which) and its checksum file.
// `sha256` is the digest of its `bytes` bytes. Why a step failed, or empty.
QString SealRecordingFile(const QString& openPath, QString& finalPath, const QByteArray& sha256,
                          qint64 bytes, long long rows);

// The checksum file beside a recording's file.
inline QString ChecksumFileOf(const QString& path) {
    return path + QStringLiteral(".sha256");
}

// What a file's check found.
enum class FileCheck {
    Matches,    // the file is as it was closed
    Mismatch,   // it does not match its checksum
    Truncated,  // it is shorter than when it was closed
    NoChecksum, // there is no checksum beside it
    Unreadable, // the file or its checksum cannot be read, or the checksum is not one of ours
};

struct FileVerdict {
    FileCheck check = FileCheck::Unreadable;
    QString text; // what was found, in words: "OK", "truncated: 1200 of 2400 bytes"
};

// Checks a file against the checksum beside it (probe-cli verify).
FileVerdict VerifyRecordingFile(const QString& path);

} // namespace probe
