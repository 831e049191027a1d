#pragma once

#include "link/Link.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace probe {

inline const QString kPortSettings = QStringLiteral("9600,n,8,1");
constexpr int kOptionButtons = 4; // "Comm1" to "Comm4"

// How an opening went, for the program to tell (OpenCommPort in assembly/PortChoice.h).
struct PortOpening {
    enum class Outcome {
        Opened,         // the last port tried is open
        NotAvailable,   // the port the operator named is not there (error 68)
        NoneAvailable,  // the fallback ran out of ports
        NumberNotValid, // not a port number at all (error 380): the program ends
        Quiet,          // an error other than 68 and 380: nothing to tell
    };
    Outcome outcome = Outcome::Quiet;
    // Each port tried, in order, with why it did not open; for the one that did, what the operator
    // should know about it (a USB adapter that holds replies back), mostly nothing.
    std::vector<std::pair<int, QString>> tried;
};

// Opens port portNo at 9600,n,8,1. A port named by the operator (portNamed non-zero) is tried
// alone; the default port falls back to the next one up to port 4. portNo holds the last port
// tried on return. Says nothing itself: the result tells how it went.
PortOpening OpenPort(Link link, std::int16_t& portNo, std::int16_t portNamed);

// Opens again the port that was lost (its number and its device as they were), at 9600,n,8,1;
// true when it is open. Says nothing: a device that is not back yet is tried again later.
bool ReopenPort(Link link);

// A pause of ms milliseconds that runs no window events. It sleeps; it ends once the time passed
// equals or exceeds ms.
void DelayMs(Clock& clock, float ms);

} // namespace probe
