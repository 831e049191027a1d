#pragma once

// probe-sim in-process on a real pseudo-terminal, reached through the console's port mapping.
#include "InProcessSim.h"
#include "TestPorts.h"
#include "WorkDir.h"
#include "link/PortMap.h"
#include "sim/Simulator.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace probe::test {

// Starts the simulator as port `port` of the console: ports() maps that port to its device and
// every other port to a path where nothing is, so no test opens a device of the machine.
class SimLine {
  public:
    explicit SimLine(probesim::SimConfig config, int port = 1)
        : m_sim(std::move(config)), m_port(port) {
        m_sim.start();
    }

    probesim::Simulator& sim() { return m_sim; }
    const probesim::Simulator& sim() const { return m_sim; }

    PortMap ports() const {
        return OnlyPort(m_port, QString::fromStdString(m_sim.devicePath()), m_nothing.path());
    }

    // The frames the simulator received, in order.
    std::vector<QByteArray> frames() const {
        std::vector<QByteArray> out;
        for (const std::string& frame : ReceivedFrames(m_sim))
            out.push_back(QByteArray::fromStdString(frame));
        return out;
    }

  private:
    WorkDir m_nothing;
    probesim::Simulator m_sim;
    int m_port;
};

} // namespace probe::test
