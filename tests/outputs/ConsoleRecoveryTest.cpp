// The console's recovery on a real line: the offscreen window with the real serial port and clock
// against probe-sim on a pseudo-terminal behind a link, as a USB adapter's stable name is. The
// line goes (probe-sim hangs up) and comes back (a new pty behind the same link): with reconnect
// on, the port opens again by itself and the probes it polled are polled again, without a click.
#include "BenchProbes.h"
#include "ConsoleUnderTest.h"
#include "EventLoopWaits.h"
#include "InProcessSim.h"
#include "QStringPrinting.h"
#include "TestPorts.h"
#include "WorkDir.h"
#include "link/SerialCommPort.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

struct RecoveringBench {
    RecoveringBench()
        : sim(Config(dir.file("bus"))),
          port(OnlyPort(1, QString::fromStdString(sim.linkPath()), dir.path())),
          under(port, clock, OnlyPort(1, QString::fromStdString(sim.linkPath()), dir.path())) {
        sim.start();
        under.console.Load({});
        LineRecovery recovery;
        recovery.reconnect = true;
        under.console.setRecovery(recovery); // as the menu's "Reconnect a lost port: On" does
        under.scan("02", "04");
    }
    static probesim::SimConfig Config(const std::string& link) {
        probesim::SimConfig config;
        config.pace = true;
        config.probes = BenchProbes();
        config.linkPath = link;
        return config;
    }
    bool polled(int address) const { return under.state.Devices[address].Polling != 0; }
    int levelQueries(int address) const { return LevelQueries(sim, address); }

    // Serves the window's events, the polling loop's too when it runs, until `done` holds; the
    // loop is then ended with its pass.
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (done())
                under.form.setTimerLevEnabled(false);
        });
        watch.start();
        return ServeEventsUntil([&] { return done() && !under.console.pollingLoopRunning(); },
                                limit);
    }

    WorkDir dir;
    probesim::Simulator sim;
    SerialCommPort port;
    SteadyClock clock;
    ConsoleUnderTest under;
};

TEST(ConsoleRecovery, ALostLineIsReconnectedWhenItComesBackAndItsProbesPolledAgain) {
    RecoveringBench bench;
    ASSERT_EQ(bench.under.form.statusText(), "Found  3 Device(s)" + QString(20, ' '));
    // The operator had switched 04 off: it stays off after the line's return.
    bench.under.console.ChkMeterClick(2, false);
    bench.under.form.setChkMeterValue(2, false);
    bench.under.form.setTimerLevEnabled(true);
    bool hungUp = false;
    ASSERT_TRUE(bench.serveUntil(
        [&] {
            if (!hungUp && bench.levelQueries(2) >= 5) {
                bench.sim.hangUp();
                hungUp = true;
            }
            return hungUp && !bench.polled(2) && !bench.polled(3);
        },
        30s))
        << "02 and 03 not switched off by the lost line";
    EXPECT_EQ(bench.under.ui.notices, (std::vector<QString>{"COMM PORT 1  Not Available"}));
    EXPECT_TRUE(bench.under.console.awaitingPort());
    // Told in the window while it waits, tried once a second.
    EXPECT_TRUE(ServeEventsUntil(
        [&] { return bench.under.form.statusText() == "Waiting for COMM PORT 1 to come back"; },
        5s))
        << bench.under.form.statusText().toStdString();

    bench.sim.restore();
    const int before2 = bench.levelQueries(2);
    const int before3 = bench.levelQueries(3);
    ASSERT_TRUE(bench.serveUntil(
        [&] {
            return bench.levelQueries(2) >= before2 + 3 && bench.levelQueries(3) >= before3 + 3;
        },
        15s))
        << "no polling after the line came back";
    EXPECT_FALSE(bench.under.console.awaitingPort());
    EXPECT_TRUE(bench.polled(2));
    EXPECT_TRUE(bench.polled(3));
    EXPECT_FALSE(bench.polled(4));
    EXPECT_EQ(bench.levelQueries(4), 0);
    EXPECT_TRUE(bench.under.form.chkMeterValue(0));
    EXPECT_EQ(bench.under.ui.notices.size(), 1u) << "its return needs no box";
}

} // namespace
