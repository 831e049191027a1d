#pragma once

#include "Link.h"
#include "UiHooks.h"

#include <cstdint>

namespace probe {

inline const QString kPortSettings = QStringLiteral("9600,n,8,1");
constexpr int kOptionButtons = 4; // "Comm1" to "Comm4"

// Opens port portNo at 9600,n,8,1. A port named by the operator (portNamed non-zero) is tried
// alone; the default port falls back to the next one up to port 4. portNo holds the last port
// tried on return. Tells the operator about missing ports, and for every port tried why it did
// not open (or that it did); ends the program on a port number that is not valid.
void OpenCommPort(Link link, UiHooks& ui, std::int16_t& portNo, std::int16_t portNamed);

// A pause of ms milliseconds that runs no window events. It sleeps; it ends once the time passed
// equals or exceeds ms.
void DelayMs(Clock& clock, float ms);

} // namespace probe
