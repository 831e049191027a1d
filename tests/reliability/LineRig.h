#pragma once

// The console with its real port and clock on a pseudo-terminal served by probe-sim in-process,
// reached through the simulator's link, so that the line can be pulled and brought back under
// the same device name the port button opens.
#include "ConsoleUnderTest.h"
#include "SerialCommPort.h"
#include "Simulator.h"
#include "WorkDir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <pthread.h>
#include <string>
#include <time.h>
#include <vector>

// Readable failures: gtest would print a QString as its UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace probe::test {

// CPU seconds of one thread: the console's own, without the simulator's thread. Another thread
// may read the console's clock too.
inline clockid_t ThisThreadsCpuClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}
inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
inline double ThreadCpuSeconds() {
    return CpuSeconds(ThisThreadsCpuClock());
}

// Lets the event loop sleep and serve whatever comes for a while, as an idle console does.
inline void RunEventLoopFor(std::chrono::milliseconds ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ports 1 to 4 open these devices, in order.
inline PortMap Ports(const std::vector<std::string>& devices) {
    PortMap map;
    for (int n = 1; n <= int(devices.size()); ++n)
        map.name(n, QString::fromStdString(devices[n - 1]));
    return map;
}

inline probesim::SimConfig WithLink(probesim::SimConfig config, const std::string& link) {
    config.linkPath = link;
    return config;
}

// Port 1 is the simulator's link; ports 2 to 4 name nothing of this machine unless `more` names
// them (devices in `devices`, a folder made before the rig).
struct LineRig {
    explicit LineRig(probesim::SimConfig config, std::map<int, std::string> more = {})
        : sim(WithLink(std::move(config), work.file("bus"))), port(PortsFor(more)),
          under(port, clock, PortsFor(more)) {
        sim.start();
    }

    PortMap PortsFor(const std::map<int, std::string>& more) const {
        PortMap map =
            Ports({work.file("bus"), work.file("none2"), work.file("none3"), work.file("none4")});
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

inline probesim::ProbeConfig ConstantProbe(int address, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = "FT71W " + std::to_string(address);
    p.value.value = value;
    return p;
}

} // namespace probe::test
