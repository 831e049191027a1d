#pragma once

#include <QString>

#include <cstring>

namespace probe {

// The system's words for an errno value ("No space left on device"), as the files' messages
// give the reason.
inline QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace probe
