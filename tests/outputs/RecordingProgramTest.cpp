// probe-console --record FILE as a person runs it: the program in a real X window (Xvfb), Start
// clicked with xdotool, on a pseudo-terminal served by probe-sim.
#include "QStringPrinting.h"
#include "RecordedRows.h"
#include "XDisplay.h"

#include "InProcessSim.h"
#include "Simulator.h"
#include "WorkDir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// probe-sim with probes at 02, 03 (a ramp) and 04, behind a link in the test's folder.
struct Bus {
    explicit Bus(const WorkDir& dir) : sim(Config(dir)) { sim.start(); }
    static probesim::SimConfig Config(const WorkDir& dir) {
        probesim::SimConfig config;
        config.pace = true;
        config.linkPath = dir.file("probe-bus");
        config.probes = {SimProbe(2, "FT71W 0202", 12.5), SimProbe(3, "FT71W 0303", 0.25),
                         SimProbe(4, "FT71W 0404", -1.5)};
        config.probes[1].value.kind = probesim::Waveform::Kind::Ramp;
        config.probes[1].value.from = 1;
        config.probes[1].value.to = 2;
        return config;
    }
    int levelQueries(int address) const {
        const std::string frame = "#" + probesim::twoDigits(address) + "?T*";
        int n = 0;
        for (const auto& f : sim.frames())
            n += f.bytes == frame;
        return n;
    }
    probesim::Simulator sim;
};

TEST(RecordingProgram, RecordsEveryReadAndAKillLeavesOnlyWholeRows) {
    Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    WorkDir dir;
    Bus bus(dir);
    // A file named like a port option: taken as a port, it would send the console to port 2,
    // where there is nothing.
    ConsoleProgram console(dir.path(), dir.filePath("probe-bus"), {"--record", "COMM=2.csv"},
                           x.display());
    ASSERT_TRUE(console.process().waitForStarted(5000));
    ASSERT_TRUE(bus.sim.waitForFrames(1, 15s)) << "no version query";
    ASSERT_TRUE(console.findMainWindow(10s));
    console.clickStart();

    // 04 answers a few times, then falls silent until the console switches it off.
    ASSERT_TRUE(WaitFor([&] { return SentTo(bus.sim, 4).size() >= 3; }, 30s)) << "no polling";
    probesim::ProbeConfig silent = Bus::Config(dir).probes[2];
    silent.fault.kind = probesim::FaultKind::Silent;
    bus.sim.setProbe(silent);
    const int queriesBefore = bus.levelQueries(4);
    ASSERT_TRUE(WaitFor(
        [&] { return bus.levelQueries(2) > 50 && bus.levelQueries(4) >= queriesBefore + 4; }, 30s));
    // Killed in the middle of the polling.
    const int before = bus.levelQueries(2);
    ASSERT_TRUE(WaitFor([&] { return bus.levelQueries(2) > before + 10; }, 10s));
    console.process().kill(); // SIGKILL
    ASSERT_TRUE(console.process().waitForFinished(5000));
    EXPECT_EQ(console.process().exitStatus(), QProcess::CrashExit);

    const Recording recording = ReadRecording(dir.filePath("COMM=2.csv"));
    ASSERT_EQ(recording.trouble, QString());
    EXPECT_TRUE(recording.whole);
    EXPECT_EQ(recording.header, "time,address,identity,reading,unit,status");
    ExpectGoodRowsMatch(RowsOf(recording, 2), SentTo(bus.sim, 2), "FT71W 0202", true);
    ExpectGoodRowsMatch(RowsOf(recording, 3), SentTo(bus.sim, 3), "FT71W 0303", true);
    ExpectGoodRowsMatch(RowsOf(recording, 4), SentTo(bus.sim, 4), "FT71W 0404", false);
    const std::vector<RecordedRow> rows4 = RowsOf(recording, 4);
    ASSERT_GE(rows4.size(), 7u);
    std::vector<QString> tail;
    for (std::size_t i = rows4.size() - 4; i < rows4.size(); ++i)
        tail.push_back(rows4[i].status);
    EXPECT_EQ(tail, (std::vector<QString>{"failed", "failed", "failed", "off"}));
    EXPECT_EQ(rows4.size(), std::size_t(bus.levelQueries(4)));
}

// Before the window: a message box (the program's name as its title), the version query only
// after it is closed; then the console polls without a recording.
TEST(RecordingProgram, AnUnopenableRecordingIsAMessageBoxBeforeTheWindow) {
    Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    WorkDir dir;
    Bus bus(dir);
    const QString path = dir.filePath("missing/run.csv");
    ConsoleProgram console(dir.path(), dir.filePath("probe-bus"), {"--record=" + path},
                           x.display());
    ASSERT_TRUE(console.process().waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return !console.windows("^probe-console$").isEmpty(); }, 15s));
    EXPECT_TRUE(console.windows("QRX HK42 FT71W").isEmpty());
    EXPECT_TRUE(bus.sim.frames().empty());

    const QString box = console.windows("^probe-console$").first();
    console.tool({"windowfocus", "--sync", box, "key", "Return"});
    ASSERT_TRUE(bus.sim.waitForFrames(1, 15s)) << "no version query after the box";
    ASSERT_TRUE(console.findMainWindow(10s));
    console.clickStart();
    ASSERT_TRUE(WaitFor([&] { return bus.levelQueries(4) >= 5; }, 30s)) << "no polling";
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
    EXPECT_EQ(console.process().state(), QProcess::Running);
}

// A full disk: one notice box that stops nothing, however many rows fail after it.
TEST(RecordingProgram, AFullDiskIsOneNoticeWhilePollingGoesOn) {
    Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    WorkDir dir;
    Bus bus(dir);
    ConsoleProgram console(dir.path(), dir.filePath("probe-bus"), {"--record", "/dev/full"},
                           x.display());
    ASSERT_TRUE(console.process().waitForStarted(5000));
    ASSERT_TRUE(bus.sim.waitForFrames(1, 15s)) << "no version query";
    ASSERT_TRUE(console.findMainWindow(10s));
    EXPECT_TRUE(console.windows("^probe-console$").isEmpty());
    console.clickStart();
    ASSERT_TRUE(WaitFor([&] { return !console.windows("^probe-console$").isEmpty(); }, 30s));
    const int reads = bus.levelQueries(2);
    ASSERT_TRUE(WaitFor([&] { return bus.levelQueries(2) >= reads + 30; }, 15s))
        << "the polling stopped at the notice";
    EXPECT_EQ(console.windows("^probe-console$").size(), 1);
}

// A usage error: the reason on standard error, exit 2, and no window (no version query).
TEST(RecordingProgram, ARecordWithoutAFileIsAUsageError) {
    WorkDir dir;
    Bus bus(dir);
    ConsoleProgram console(dir.path(), dir.filePath("probe-bus"), {"COMM=1", "--record"});
    ASSERT_TRUE(console.process().waitForFinished(10000));
    EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.process().exitCode(), 2);
    const QString err = QString::fromLocal8Bit(console.process().readAllStandardError());
    EXPECT_TRUE(err.contains("probe-console: --record needs a file name")) << err.toStdString();
    EXPECT_TRUE(err.contains("Usage: probe-console")) << err.toStdString();
    EXPECT_FALSE(bus.sim.waitForFrames(1, 500ms));
}

} // namespace
