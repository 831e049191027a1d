#pragma once

// The console with its real port and clock on a pseudo-terminal served by probe-sim in-process,
// reached through the simulator's link, so that the line can be pulled and brought back under
// the same device name the port button opens.
#include "ConsoleUnderTest.h"
#include "InProcessSim.h"
#include "TestPorts.h"
#include "WorkDir.h"
#include "link/SerialCommPort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace probe::test {

inline probesim::SimConfig WithLink(probesim::SimConfig config, const std::string& link) {
    config.linkPath = link;
    return config;
}

// Port 1 is the simulator's link; the other ports name nothing of this machine unless `more`
// names them (devices in a folder made before the rig).
struct LineRig {
    explicit LineRig(probesim::SimConfig config, std::map<int, std::string> more = {})
        : sim(WithLink(std::move(config), work.file("bus"))), port(PortsFor(more)),
          under(port, clock, PortsFor(more)) {
        sim.start();
    }

    PortMap PortsFor(const std::map<int, std::string>& more) const {
        PortMap map = OnlyPort(1, QString::fromStdString(work.file("bus")), work.path());
        for (const auto& [n, device] : more)
            map.name(n, QString::fromStdString(device));
        return map;
    }

    WorkDir work;
    probesim::Simulator sim;
    SerialCommPort port;
    SteadyClock clock;
    ConsoleUnderTest under;
    RecordingUi& ui = under.ui;
    Form1& form = under.form;
    ConsoleState& state = under.state;
    Console& console = under.console;

    void scan(const QString& start, const QString& stop) { under.scan(start, stop); }
};

} // namespace probe::test
