#pragma once

#include "Clock.h"
#include "CommPort.h"

namespace probe {

// The serial port and the clock that every link routine works with.
struct Link {
    CommPort& port;
    Clock& clock;
};

} // namespace probe
