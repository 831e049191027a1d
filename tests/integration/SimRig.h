#pragma once

// probe-sim in-process on a real pseudo-terminal, reached through the console's port mapping.
#include "PortMap.h"
#include "Simulator.h"
#include "WorkDir.h"

#include <QByteArray>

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

// Starts the simulator as port `port` of the console: ports() maps that port to its device and
// every other port to a path where nothing is, so no test opens a device of the machine.
class SimLine {
  public:
    explicit SimLine(probesim::SimConfig config, int port = 1)
        : m_sim(std::move(config)), m_port(port) {
        m_sim.start();
    }

    probesim::Simulator& sim() { return m_sim; }

    PortMap ports() const {
        PortMap map;
        for (int n = kFirstPort; n <= kLastPort; ++n)
            map.name(n, m_nothing.filePath(QStringLiteral("none%1").arg(n)));
        map.name(m_port, QString::fromStdString(m_sim.devicePath()));
        return map;
    }

    // The frames the simulator received, in order.
    std::vector<QByteArray> frames() const {
        std::vector<QByteArray> out;
        for (const auto& e : m_sim.frames())
            out.push_back(QByteArray::fromStdString(e.bytes));
        return out;
    }

  private:
    WorkDir m_nothing;
    probesim::Simulator m_sim;
    int m_port;
};

} // namespace probe::test
