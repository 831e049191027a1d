#pragma once

#include "link/Clock.h"
#include "link/CommPort.h"

namespace probe {

// The serial port and the clock that every link routine works with.
struct Link {
    CommPort& port;
    Clock& clock;
};

} // namespace probe
