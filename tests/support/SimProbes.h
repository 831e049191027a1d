#pragma once

#include "Simulator.h"

#include <string>

namespace probe::test {

// A probe of the in-process probe-sim that answers with its identity and a constant reading.
inline probesim::ProbeConfig SimProbe(int address, const std::string& ident, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = ident;
    p.value.value = value;
    return p;
}

} // namespace probe::test
