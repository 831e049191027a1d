#pragma once

// probe-sim in-process on a real pseudo-terminal, reached through the console's port mapping.
#include "Simulator.h"

#include <QByteArray>

#include <cstdlib>
#include <string>
#include <vector>

namespace probe::test {

inline probesim::ProbeConfig Probe(int address, const std::string& ident, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = ident;
    p.value.value = value;
    return p;
}

// Starts the simulator and points PROBE_CONSOLE_PORT<port> at its device.
class SimLine {
  public:
    explicit SimLine(probesim::SimConfig config, int port = 1)
        : m_sim(std::move(config)), m_port(port) {
        m_sim.start();
        setenv(variable().c_str(), m_sim.devicePath().c_str(), 1);
    }
    ~SimLine() { unsetenv(variable().c_str()); }

    probesim::Simulator& sim() { return m_sim; }

    // The frames the simulator received, in order.
    std::vector<QByteArray> frames() const {
        std::vector<QByteArray> out;
        for (const auto& e : m_sim.frames())
            out.push_back(QByteArray::fromStdString(e.bytes));
        return out;
    }

  private:
    std::string variable() const { return "PROBE_CONSOLE_PORT" + std::to_string(m_port); }
    probesim::Simulator m_sim;
    int m_port;
};

} // namespace probe::test
