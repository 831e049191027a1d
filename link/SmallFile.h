#pragma once

#include <QByteArray>
#include <QString>

namespace probe {

// What reading a small file from outside (a settings file, a CA file) came to.
struct SmallFile {
    enum class Outcome {
        Read,       // `bytes` holds the whole file
        Missing,    // nothing by that name (a link to nothing included)
        CannotOpen, // `error` says why (errno)
        Folder,
        NotAFile, // a FIFO, a device or a socket: `kind` names it
        TooLarge, // more than the largest taken; `size` is what it holds, as far as it was read
    };
    Outcome outcome = Outcome::Read;
    QByteArray bytes;
    QString kind; // "a FIFO", "a character device", "a block device", "a socket"
    qint64 size = 0;
    int error = 0;
};

// Reads the file at `path` whole, and only a regular file of at most `largest` bytes: whatever
// else is named there is refused by its type before it is opened (opening a serial device
// raises its modem lines), and then again on what was opened, without blocking (a FIFO would
// wait for a writer for ever); a link to /dev/zero is a device, and a file that grows while it is
// read stops being read at `largest`. Links to a regular file are followed.
SmallFile ReadSmallFile(const QString& path, qint64 largest);

// Why ReadSmallFile did not take a file that should be `what` ("a file of settings") of at most
// `largest` bytes, `whose` bound that is ("a settings file's"), in the operator's words: "it is a
// FIFO, not a file of settings", "it holds 2097152 bytes, more than a settings file's 1024 KiB",
// "permission denied". Empty when it was read or is not there.
QString SmallFileRefused(const SmallFile& file, const QString& what, const QString& whose,
                         qint64 largest);

} // namespace probe
