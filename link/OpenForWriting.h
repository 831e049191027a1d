#pragma once

#include <QString>

namespace probe {

// How a file is opened for writing.
enum class WriteMode {
    Append,    // rows added at the end, created when missing (the recording, the alarm file)
    Replace,   // emptied first, created when missing (a picture saved)
    CreateNew, // made here and now, never one that exists (a temporary file renamed into place)
    Update,    // read and written in place, created when missing (the scratch file)
};

// Every file the programs write is opened here. Never through a symbolic link under the name: a
// link planted in a shared folder would have what we write land on whatever it points at. The
// open never waits, whatever sits under the name (a FIFO without a reader, a terminal), and the
// descriptor is closed on exec and never becomes a controlling terminal. A new file gets 0666
// less the umask. The descriptor, or -1 with errno saying why.
int OpenForWriting(const char* nativePath, WriteMode mode);

// The same, and when it fails why, in the operator's words (WriteTrouble).
int OpenForWriting(const QString& path, WriteMode mode, QString& why);

// Why nativePath could not be opened for writing, from the open's errno: "it is a symbolic
// link; name the file itself" for a link under the name, else the system's words ("Permission
// denied").
QString WriteTrouble(const char* nativePath, int error);

} // namespace probe
