// The console on a real pseudo-terminal: the offscreen window with the real port and clock
// against probe-sim, and the real executable.
#include "SimRig.h"

#include "ConsoleUnderTest.h"
#include "Frames.h"
#include "LampColours.h"
#include "QStringPrinting.h"
#include "RealConsole.h"
#include "WorkDir.h"
#include "link/SerialCommPort.h"
#include "readings/CsvRecorder.h"
#include "sim/SimOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(ConsoleOnSim, ScanLaysOutTheProbesThatAnswerThenPollsThem) {
    probesim::SimConfig config;
    config.pace = true;
    config.probes = {SimProbe(2, "FT71W 0202", 12.5), SimProbe(3, "FT71W 0303", 0.25),
                     SimProbe(6, "FT71W 0606", -1.5), SimProbe(9, "FT71W 0909", 100)};
    SimLine line(config, 1);

    SerialCommPort port(line.ports());
    SteadyClock clock;
    ConsoleUnderTest under(port, clock, line.ports());
    Form1& form = under.form;
    Console& console = under.console;
    console.Load(QString());
    ASSERT_TRUE(port.portOpen()) << under.ui.all().toStdString();
    line.sim().clearLogs();

    console.CmdStartClick();
    EXPECT_EQ(form.statusText(), "Found  4 Device(s)" + QString(20, ' '));
    const char* captions[] = {"FT71W 0202 (#02)", "FT71W 0303 (#03)", "FT71W 0606 (#06)",
                              "FT71W 0909 (#09)"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(form.frameDeviceCaption(k), captions[k]);
        EXPECT_TRUE(form.frameDeviceVisible(k));
    }
    EXPECT_FALSE(form.frameDeviceVisible(4));

    std::vector<QByteArray> expected;
    for (int round = 0; round < 2; ++round)
        for (int a = 1; a <= 10; ++a)
            expected.push_back(Frame(a, "?v"));
    const auto frames = line.sim().frames();
    ASSERT_EQ(line.frames(), expected);
    // The clearing frames, 50 ms apart. The simulator stamps a frame when its thread gets to it,
    // so under load one gap on this pty can look short (39.65 ms was seen). Their sum keeps the
    // frames' own wire time, about 56 ms at the paced line rate, as a margin that a late stamp of
    // the first frame would have to eat whole. The exact rule, a pause after each frame, is
    // BusScanTest's, on the manual clock.
    EXPECT_GE(frames[9].at - frames[0].at, 9 * 50ms);

    // Two passes of polling, then every box cleared at the event point.
    line.sim().clearLogs();
    int passesSeen = 0;
    std::function<void()> watch = [&] {
        if (line.sim().frames().size() >= 8 && passesSeen++ == 0)
            for (int k = 0; k < 4; ++k)
                console.ChkMeterClick(k, false);
        else
            QTimer::singleShot(5, qApp, watch);
    };
    QTimer::singleShot(0, qApp, watch);
    console.TimerLevTimer();
    EXPECT_EQ(form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(form.pnlFieldCaption(1), "0.250  V\\m");
    EXPECT_EQ(form.pnlFieldCaption(2), "-1.500  V\\m");
    EXPECT_EQ(form.pnlFieldCaption(3), "100.000  V\\m");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(form.pnlFlagBackColor(k), kGrey) << k;
    const std::vector<QByteArray> level = line.frames();
    ASSERT_GE(level.size(), 8u);
    const std::vector<QByteArray> pass = {"#02?T*", "#03?T*", "#06?T*", "#09?T*"};
    EXPECT_EQ(std::vector<QByteArray>(level.begin(), level.begin() + 4), pass);
    EXPECT_FALSE(form.timerLevEnabled());
    EXPECT_EQ(under.ui.ends, 0);
}

// A probe that always answers 0.4 s late, next to one that answers the scan and never a level
// query: the late reading never shows on the second probe's panel nor in its rows, and both are
// switched off as failing.
TEST(ConsoleOnSim, ALateReplyNeverShowsOnTheNextProbe) {
    probesim::SimConfig config;
    config.pace = true;
    config.probes = {probesim::parseProbeSetup("02,ident=FT71W 0202,value=12.5,fault=late"),
                     probesim::parseProbeSetup("03,ident=FT71W 0303,value=0.25,fault=nolevel")};
    SimLine line(config, 1);

    SerialCommPort port(line.ports());
    SteadyClock clock;
    ConsoleUnderTest under(port, clock, line.ports());
    Form1& form = under.form;
    Console& console = under.console;
    console.Load(QString());
    ASSERT_TRUE(port.portOpen()) << under.ui.all().toStdString();
    QString error;
    const QString recording = under.work.filePath(QStringLiteral("run.csv"));
    const auto recorder = CsvRecorder::openFile(recording, error);
    ASSERT_TRUE(recorder) << error.toStdString();
    console.addReadingOutput(*recorder);

    form.setMasked1Text(0, "02");
    form.setMasked1Text(1, "03");
    console.CmdStartClick();
    ASSERT_EQ(form.statusText(), "Found  2 Device(s)" + QString(20, ' '));

    // What panel 1 (address 03) shows at every event point.
    std::set<QString> shownBy03;
    QTimer eventPoint;
    QObject::connect(&eventPoint, &QTimer::timeout,
                     [&] { shownBy03.insert(form.pnlFieldCaption(1)); });
    eventPoint.start(0);
    console.TimerLevTimer(); // ends when both are switched off
    eventPoint.stop();
    shownBy03.insert(form.pnlFieldCaption(1));

    EXPECT_EQ(shownBy03.size(), 1u);
    for (const QString& caption : shownBy03)
        EXPECT_FALSE(caption.contains(QStringLiteral("12.500"))) << caption.toStdString();
    for (int a : {2, 3}) {
        EXPECT_EQ(under.state.Devices[a].Polling, 0) << a;
        EXPECT_EQ(under.state.Devices[a].FailCount, 4) << a;
        EXPECT_FALSE(form.chkMeterValue(under.state.Devices[a].Slot)) << a;
    }
    // Four rows each, none with a reading.
    QFile rows(recording);
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    std::map<QByteArray, int> rowsOf;
    for (const QByteArray& row : rows.readAll().split('\n').mid(1)) {
        if (row.isEmpty())
            continue;
        const QList<QByteArray> fields = row.trimmed().split(',');
        ASSERT_EQ(fields.size(), 12) << row.toStdString();
        EXPECT_EQ(fields[3], "") << row.toStdString();
        ++rowsOf[fields[1]];
    }
    EXPECT_EQ(rowsOf, (std::map<QByteArray, int>{{"02", 4}, {"03", 4}}));
    // 02's reply did come, 0.4 s after each query.
    EXPECT_EQ(line.sim().ledger().size(), 4u);
}

// The real executable: started with IEEE=07 on a pseudo-terminal, it sends the version query to
// 07 on its first activation and says so in the status line.
TEST(ConsoleOnSim, TheProgramAsksForTheVersionAtTheOptionsAddress) {
    probesim::SimConfig config;
    config.probes = {SimProbe(7, "FT71W 0707", 1)};
    SimLine line(config, 3);
    WorkDir dir;

    RealConsole program({.folder = dir.path(),
                         .device = line.ports().device(3),
                         .port = 3,
                         .arguments = {"IEEE=07", "COMM=3"}});
    QProcess& console = program.process();
    ASSERT_TRUE(console.waitForStarted(5000));
    EXPECT_TRUE(line.sim().waitForFrames(1, 10s));
    console.kill();
    console.waitForFinished(5000);
    EXPECT_EQ(line.frames(), std::vector<QByteArray>{"#07?v*"});
}

// The real executable on a device that is not there: the box keeps its words, and standard error
// (like the button's tooltip) names the device and what is wrong before the box waits for OK.
TEST(ConsoleOnSim, TheProgramSaysWhyAPortDoesNotOpen) {
    WorkDir dir;
    RealConsole program({.folder = dir.path(),
                         .device = dir.filePath("ttyUSB0"),
                         .port = 3,
                         .arguments = {"COMM=3"},
                         .readErrors = true});
    QProcess& console = program.process();
    console.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(console.waitForStarted(5000));
    const QByteArray expected =
        "probe-console: port 3, " + dir.filePath("ttyUSB0").toLocal8Bit() + ": no such device\n";
    QByteArray err; // Qt may say something of its own first
    while (!err.contains(expected) && console.waitForReadyRead(10000))
        err += console.readAllStandardError();
    EXPECT_TRUE(err.contains(expected)) << err.toStdString();
    EXPECT_EQ(console.state(), QProcess::Running); // the box waits for its OK
    console.kill();
    console.waitForFinished(5000);
}

} // namespace
