// A lost port: the line hangs up under the console (probe-sim closes its pseudo-terminal or is
// killed, an adapter is pulled) and comes back.
#include "EventLoopWaits.h"
#include "FakeLineRig.h"
#include "LampColours.h"
#include "LineRig.h"
#include "ProcessUse.h"
#include "QStringPrinting.h"
#include "RealConsole.h"
#include "ShownWindows.h"
#include "SimProgram.h"
#include "Waits.h"
#include "console/DesktopUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

const QString kLostText = QStringLiteral("COMM PORT 1  Not Available");

// ---- The port alone --------------------------------------------------------------------------

// Between queries nobody reads the port, but the event loop still watches it: Qt 6.4 reports a
// hung-up line there as a read error over and over at full speed. The port must close itself.
TEST(LostPort, AnIdlePortThatHangsUpClosesWithoutSpinning) {
    probesim::SimConfig config;
    LineRig rig(config);
    rig.port.setCommPort(1);
    rig.port.setPortOpen(true);
    ASSERT_TRUE(rig.port.portOpen());
    int told = 0;
    rig.port.setLostHandler([&] { ++told; });

    const clockid_t cpuClock = ThisThreadsCpuClock();
    const double cpuBefore = CpuSeconds(cpuClock);
    rig.sim.hangUp();
    ASSERT_TRUE(ServeEventsUntil([&] { return told > 0; }, 5s)) << "the hang-up was not seen";
    EXPECT_TRUE(WaitForCpuToSettle(cpuClock, 2s, ServeEventsFor))
        << "the event loop spins on the dead port";
    const double cpu = CpuSeconds(cpuClock) - cpuBefore;

    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.port.takeLost());
    EXPECT_EQ(told, 1);
    EXPECT_LT(cpu, 0.1) << "CPU seconds from the hang-up until the event loop idled";
}

// ---- On the scripted port ----------------------------------------------------------------------

// Wherever the port is lost, the operator is told once, with the port message, and the handler
// that was running goes on to its end.
struct LossCase {
    const char* where;
    int writesBeforeLoss; // counted from the start of the handler
    void (*run)(FakeLine&);
    const char* status; // what the status line says afterwards
};
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.where;
}

class LossDuring : public testing::TestWithParam<LossCase> {};

TEST_P(LossDuring, TellsTheOperatorOnceAndRunsToItsEnd) {
    const LossCase& c = GetParam();
    FakeLine line({{2, 12.5f}, {3, 0.25f}, {5, -3.75f}});
    line.port.loseAfterWrites(c.writesBeforeLoss);
    c.run(line);
    EXPECT_EQ(line.ui.notices, std::vector<QString>{kLostText});
    EXPECT_TRUE(line.ui.messages.empty()); // no modal box stopped the handler
    EXPECT_FALSE(line.port.portOpen());
    EXPECT_EQ(line.form.statusText(), QString::fromLatin1(c.status));

    // The port button opens the port again; nothing more is told.
    line.console.OptCommClick(0);
    EXPECT_TRUE(line.port.portOpen());
    EXPECT_EQ(line.ui.notices.size(), 1u);
    EXPECT_TRUE(line.ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LossDuring,
                         testing::Values(LossCase{"version read", 0,
                                                  [](FakeLine& l) {
                                                      l.console.ReadVersionIntoStatus();
                                                  },
                                                  "Reading Version                     "},
                                         LossCase{"clearing pass", 2, [](FakeLine& l) { l.scan(); },
                                                  "No Device Found                     "},
                                         LossCase{"identity pass", 5 + 3,
                                                  [](FakeLine& l) { l.scan(); }, // after 01, 02, 03
                                                  "Found  2 Device(s)                    "}));

TEST(LostPort, APollingPassThatLosesThePortGoesOnUntilEveryProbeIsSwitchedOff) {
    FakeLine line({{2, 12.5f}, {3, 0.25f}, {5, -3.75f}});
    line.scan();
    ASSERT_EQ(line.form.statusText(), "Found  3 Device(s)" + QString(20, ' '));
    line.port.loseAfterWrites(4); // one pass and 03 of the next answer, then the line is gone
    line.console.TimerLevTimer();

    EXPECT_EQ(line.ui.notices, std::vector<QString>{kLostText});
    EXPECT_TRUE(line.ui.messages.empty());
    EXPECT_FALSE(line.form.timerLevEnabled());
    const char* shown[] = {"12.500  V\\m", "0.250  V\\m", "-3.750  V\\m"};
    for (int k = 0; k < 3; ++k) {
        const DeviceRec& e = line.state.Devices[std::array{2, 3, 5}[k]];
        EXPECT_EQ(e.Polling, 0) << k;
        EXPECT_EQ(e.FailCount, 4) << k;
        EXPECT_EQ(line.form.pnlFlagBackColor(k), kRed) << k;
        EXPECT_FALSE(line.form.chkMeterValue(k)) << k;
        EXPECT_EQ(line.form.pnlFieldCaption(k), shown[k]) << k; // the last good reading stays
    }

    // Back: the port button, then the boxes ticked again, and the readings come as before.
    line.console.OptCommClick(0);
    ASSERT_TRUE(line.port.portOpen());
    line.values = {{2, 1.0f}, {3, 2.0f}, {5, 3.0f}};
    line.stopAfterLevelReplies = line.levelReplies + 3;
    for (int k = 0; k < 3; ++k) {
        line.form.setChkMeterValue(k, true);
        line.console.ChkMeterClick(k, true);
    }
    line.console.TimerLevTimer();
    const char* again[] = {"1.000  V\\m", "2.000  V\\m", "3.000  V\\m"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(line.form.pnlFieldCaption(k), again[k]) << k;
        EXPECT_EQ(line.form.pnlFlagBackColor(k), kGrey) << k;
    }
    EXPECT_EQ(line.ui.notices.size(), 1u);
}

// The line is lost while a level reply is awaited: that query ends at the moment of the loss and
// fails, the operator is told once, and the loop goes on to the next probes, which fail at once,
// until every probe has failed four times and switched off. Nothing waits after the loss, not
// even the rest of the interrupted query's 0.3 s.
TEST(LostPort, ALossWhileAReplyIsAwaitedEndsThatQueryAtOnceAndTheLoopGoesOn) {
    FakeLine line({{2, 12.5f}, {3, 0.25f}, {5, -3.75f}});
    line.scan();
    ASSERT_EQ(line.form.statusText(), "Found  3 Device(s)" + Spaces(20));
    line.seen.clear();
    Clock::Duration lostAt{};
    line.onFrame = [&](const QByteArray& frame) {
        if (frame == "#03?T*" && lostAt == Clock::Duration{}) {
            lostAt = line.clock.peek() + 5ms; // its reply would come 10 ms after the frame
            line.port.loseAt(lostAt);
        }
    };
    line.console.TimerLevTimer();

    EXPECT_EQ(line.clock.peek(), lostAt) << "something waited after the loss";
    EXPECT_EQ(line.frames(), (std::vector<QByteArray>{"#02?T*", "#03?T*"}));
    EXPECT_EQ(line.ui.notices, std::vector<QString>{kLostText});
    EXPECT_TRUE(line.ui.messages.empty());
    EXPECT_FALSE(line.port.portOpen());
    EXPECT_FALSE(line.form.timerLevEnabled());
    EXPECT_EQ(line.form.pnlFieldCaption(0), "12.500  V\\m"); // read before the loss
    for (int k = 0; k < 3; ++k) {
        const DeviceRec& e = line.state.Devices[std::array{2, 3, 5}[k]];
        EXPECT_EQ(e.FailCount, 4) << k;
        EXPECT_EQ(e.Polling, 0) << k;
        EXPECT_EQ(line.form.pnlFlagBackColor(k), kRed) << k;
        EXPECT_FALSE(line.form.chkMeterValue(k)) << k;
    }
}

// On the desktop the notice is a box that does not stop the program: the polling loop goes on
// underneath while it shows, and a second loss while it still shows does not stack a second box.
TEST(LostPort, TheDesktopNoticeIsABoxThatDoesNotBlock) {
    ManualClock clock;
    FakePort port{clock};
    Form1 form;
    DesktopUi ui(form, port);
    form.show();

    ui.portLost(kLostText);
    QList<QMessageBox*> boxes = ShownWindows<QMessageBox>();
    ASSERT_EQ(boxes.size(), 1); // shown at once, and the call came back
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(boxes[0]->text(), kLostText);
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
    EXPECT_EQ(boxes[0]->windowTitle(), QCoreApplication::applicationName());
    EXPECT_EQ(boxes[0]->standardButtons(), QMessageBox::Ok);

    ui.portLost("COMM PORT 2  Not Available");
    boxes = ShownWindows<QMessageBox>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), "COMM PORT 2  Not Available");

    QTest::mouseClick(boxes[0]->button(QMessageBox::Ok), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ShownWindows<QMessageBox>().empty());
    ui.portLost(kLostText);
    EXPECT_EQ(ShownWindows<QMessageBox>().size(), 1);
}

// ---- On a real line ----------------------------------------------------------------------------

// The lab bench: the line is pulled in the middle of polling, twenty times, and comes back each
// time under the same name. Every time the console tells the operator once, lets every probe fail
// four times and switch off, sleeps instead of spinning, and polls again once the port button has
// reopened the port and the boxes are ticked (or a new scan has run).
TEST(LostPort, TwentyLossesAndReturnsOnARealLine) {
    constexpr int kLosses = 20;
    probesim::SimConfig config;
    config.pace = true;
    config.probes = {SimProbe(2, "FT71W 0202", 12.5), SimProbe(3, "FT71W 0303", 0.25),
                     SimProbe(5, "FT71W 0505", -3.75)};
    LineRig rig(config);
    rig.console.Load(QString());
    ASSERT_TRUE(rig.port.portOpen());
    rig.scan("01", "05");
    ASSERT_EQ(rig.form.statusText(), "Found  3 Device(s)" + QString(20, ' '));
    const int addresses[] = {2, 3, 5};
    const QString shown[] = {"12.500  V\\m", "0.250  V\\m", "-3.750  V\\m"};

    const clockid_t consoleCpu = ThisThreadsCpuClock();
    double worstCpu = 0;
    double worstSeconds = 0;
    for (int i = 0; i < kLosses; ++i) {
        SCOPED_TRACE("loss " + std::to_string(i + 1));
        for (int k = 0; k < 3; ++k)
            rig.form.setPnlFieldCaption(k, "-"); // a reading must come in this round
        rig.sim.clearLogs();

        // Pulled from another thread, at a moment the console does not choose: after a pass and
        // a bit, in a query's wait or at an event point.
        std::atomic<double> cpuAtLoss{0};
        QElapsedTimer sinceLoss;
        std::thread puller([&] {
            EXPECT_TRUE(rig.sim.waitForFrames(4, 10s));
            // Time passes on purpose, a different while each round, so that the losses fall at
            // different points of the next pass.
            std::this_thread::sleep_for(std::chrono::milliseconds(37 * i % 250));
            cpuAtLoss = CpuSeconds(consoleCpu);
            sinceLoss.start();
            rig.sim.hangUp();
        });
        // Should the loop not end by itself, end it so that the test reports instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the polling loop did not end after the loss";
            for (int k = 0; k < 3; ++k)
                rig.console.ChkMeterClick(k, false);
        });
        watchdog.start(30s);
        rig.console.TimerLevTimer();
        watchdog.stop();
        puller.join();
        // The console idles with the line gone: only its event loop watches the port now.
        EXPECT_TRUE(WaitForCpuToSettle(consoleCpu, 2s, ServeEventsFor))
            << "the console spins with the line gone";
        const double cpu = CpuSeconds(consoleCpu) - cpuAtLoss;
        worstCpu = std::max(worstCpu, cpu);
        worstSeconds = std::max(worstSeconds, sinceLoss.elapsed() / 1000.0);

        EXPECT_EQ(rig.ui.notices.size(), std::size_t(i + 1));
        EXPECT_EQ(rig.ui.notices.back(), kLostText);
        EXPECT_TRUE(rig.ui.messages.empty());
        EXPECT_FALSE(rig.port.portOpen());
        EXPECT_FALSE(rig.form.timerLevEnabled());
        for (int k = 0; k < 3; ++k) {
            const DeviceRec& e = rig.state.Devices[addresses[k]];
            EXPECT_EQ(e.Polling, 0) << k;
            EXPECT_EQ(e.FailCount, 4) << k;
            EXPECT_EQ(rig.form.pnlFlagBackColor(k), kRed) << k;
            EXPECT_FALSE(rig.form.chkMeterValue(k)) << k;
            EXPECT_EQ(rig.form.pnlFieldCaption(k), shown[k]) << k;
        }
        // A spinning port burns a whole core: two seconds until the wait above gives up.
        EXPECT_LT(cpu, 0.25) << "CPU seconds of the console from the loss until it idled";

        // Back under the same name; the port button opens it, and polling resumes.
        rig.sim.restore();
        rig.console.OptCommClick(0);
        ASSERT_TRUE(rig.port.portOpen());
        EXPECT_TRUE(rig.ui.messages.empty());
        if (i % 2 == 0) {
            for (int k = 0; k < 3; ++k) {
                rig.form.setChkMeterValue(k, true);
                rig.console.ChkMeterClick(k, true);
            }
        } else {
            rig.scan("01", "05");
            ASSERT_EQ(rig.form.statusText(), "Found  3 Device(s)" + QString(20, ' '));
        }
        ASSERT_TRUE(rig.form.timerLevEnabled());
    }
    std::printf("[reliability] lost port: %d losses and returns survived; console CPU from a loss "
                "until it idled after the loop: at most %.3f s (window at most %.2f s)\n",
                kLosses, worstCpu, worstSeconds);
    RecordProperty("losses", kLosses);
}

// The programs themselves: the console idles on its port after start-up when probe-sim is killed.
// It keeps running, tells the operator, and sleeps: only the event loop watches the port then.
TEST(LostPort, TheProgramKeepsRunningAndSleepsWhenProbeSimIsKilled) {
    WorkDir work;
    SimProgram sim(work.path(), {"02,value=12.5"});
    ASSERT_TRUE(sim.started());

    RealConsole program({.folder = work.path(), .device = sim.link, .readErrors = true});
    QProcess& console = program.process();
    console.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(console.waitForStarted(5000));
    const auto versionAnswered = [&] {
        for (const WireLine& line : sim.log())
            if (line.kind == WireLine::Kind::Sent && line.note == "box version")
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(versionAnswered, 20s)) << "no version read";
    clockid_t consoleCpu{};
    ASSERT_TRUE(ProcessCpuClock(console.processId(), consoleCpu));
    ASSERT_TRUE(WaitForCpuToSettle(consoleCpu, 10s)) << "the console does not idle after start-up";

    const double before = CpuSeconds(consoleCpu);
    ASSERT_TRUE(sim.kill());
    // The port says so on the console's standard error once it has seen the hang-up.
    QByteArray err;
    const bool seen = WaitUntil(
        [&] {
            console.waitForReadyRead(10);
            err += console.readAllStandardError();
            return err.contains("lost");
        },
        10s);
    EXPECT_TRUE(seen) << "the console did not see the hang-up: " << err.toStdString();
    const bool settled = WaitForCpuToSettle(consoleCpu, 2s);
    const double cpu = CpuSeconds(consoleCpu) - before;

    EXPECT_EQ(console.state(), QProcess::Running) << err.toStdString();
    EXPECT_TRUE(settled) << "the console spins after probe-sim was killed";
    EXPECT_LT(cpu, 0.3) << "CPU seconds of the console from the kill until it idled";
    std::printf("[reliability] probe-sim killed: the console used %.3f s of CPU until it idled\n",
                cpu);
    console.kill();
    console.waitForFinished(5000);
}

} // namespace
