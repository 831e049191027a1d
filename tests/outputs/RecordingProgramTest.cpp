// probe-console --record FILE as a person runs it: the program in a real X window (Xvfb), Start
// clicked with xdotool, on a pseudo-terminal served by probe-sim.
#include "BenchProbes.h"
#include "ConsoleBench.h"
#include "QStringPrinting.h"
#include "RecordedRows.h"
#include "Waits.h"
#include "readings/ClosedRecording.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(RecordingProgram, RecordsEveryReadAndAKillLeavesOnlyWholeRows) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // A file named like a port option: taken as a port, it would send the console to port 2,
    // where there is nothing.
    ASSERT_TRUE(bench.startConsole({"--record", "COMM=2.csv"}));
    RealConsole& console = *bench.console;
    console.click(kStartButton);

    // 04 answers a few times, then falls silent until the console switches it off.
    ASSERT_TRUE(WaitUntil([&] { return SentTo(bench.sim, 4).size() >= 3; }, 30s)) << "no polling";
    probesim::ProbeConfig silent = BenchProbes()[2];
    silent.fault.kind = probesim::FaultKind::Silent;
    bench.sim.setProbe(silent);
    const int queriesBefore = bench.levelQueries(4);
    ASSERT_TRUE(WaitUntil(
        [&] { return bench.levelQueries(2) > 50 && bench.levelQueries(4) >= queriesBefore + 4; },
        30s));
    // Killed in the middle of the polling.
    const int before = bench.levelQueries(2);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) > before + 10; }, 10s));
    console.process().kill(); // SIGKILL
    ASSERT_TRUE(console.process().waitForFinished(5000));
    EXPECT_EQ(console.process().exitStatus(), QProcess::CrashExit);

    const Recording recording = ReadRecording(bench.dir.filePath("COMM=2.csv"));
    ASSERT_EQ(recording.trouble, QString());
    EXPECT_TRUE(recording.whole);
    EXPECT_EQ(recording.header, "time,address,identity,reading,unit,status,frequency_hz,"
                                "polarisation,point,forward_dbm,raw_reading,factor_db");
    ExpectGoodRowsMatch(RowsOf(recording, 2), SentTo(bench.sim, 2), "FT71W 0202", true);
    ExpectGoodRowsMatch(RowsOf(recording, 3), SentTo(bench.sim, 3), "FT71W 0303", true);
    ExpectGoodRowsMatch(RowsOf(recording, 4), SentTo(bench.sim, 4), "FT71W 0404", false);
    const std::vector<RecordedRow> rows4 = RowsOf(recording, 4);
    ASSERT_GE(rows4.size(), 7u);
    std::vector<QString> tail;
    for (std::size_t i = rows4.size() - 4; i < rows4.size(); ++i)
        tail.push_back(rows4[i].status);
    EXPECT_EQ(tail, (std::vector<QString>{"failed", "failed", "failed", "off"}));
    EXPECT_EQ(rows4.size(), std::size_t(bench.levelQueries(4)));
}

// Files rotated by size, each synced by row, and the console killed while it polls and closes
// them: every file closed matches its checksum, the others are whole, and the rows of them all
// are every read probe-sim answered, in order.
TEST(RecordingProgram, AKillLeavesEveryClosedFileMatchingItsChecksumAndTheOthersWhole) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole(
        {"--record", "run.csv", "--record-rotate-size", "400", "--record-sync", "row"}));
    bench.console->click(kStartButton);
    const QDir dir(bench.dir.path());
    ASSERT_TRUE(WaitUntil([&] { return dir.entryList({"run-*.csv.sha256"}).size() >= 4; }, 30s))
        << "no files closed";
    bench.console->process().kill(); // SIGKILL
    ASSERT_TRUE(bench.console->process().waitForFinished(5000));

    std::vector<RecordedRow> rows;
    int unsealed = 0;
    for (const QString& name : dir.entryList({"run-*"}, QDir::Files)) {
        if (name.contains(".sha256"))
            continue;
        const QString file = dir.filePath(name);
        if (QFile::exists(ChecksumFileOf(file)))
            EXPECT_EQ(VerifyRecordingFile(file).text, "OK") << name.toStdString();
        else if (!name.endsWith(".part"))
            ++unsealed;
        const Recording recording = ReadRecording(file);
        EXPECT_EQ(recording.trouble, QString()) << name.toStdString();
        rows.insert(rows.end(), recording.rows.begin(), recording.rows.end());
    }
    EXPECT_LE(unsealed, 1);
    // In the order of their times, as the files hold them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RecordedRow& a, const RecordedRow& b) { return a.time < b.time; });
    Recording all;
    all.rows = rows;
    ExpectGoodRowsMatch(RowsOf(all, 2), SentTo(bench.sim, 2), "FT71W 0202", true);
    ExpectGoodRowsMatch(RowsOf(all, 3), SentTo(bench.sim, 3), "FT71W 0303", true);
}

// Before the window: a message box (the program's name as its title), the version query only
// after it is closed; then the console polls without a recording.
TEST(RecordingProgram, AnUnopenableRecordingIsAMessageBoxBeforeTheWindow) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const QString path = bench.dir.filePath("missing/run.csv");
    RealConsole& console = bench.launch(bench.startup({"--record=" + path}));
    ASSERT_TRUE(console.process().waitForStarted(5000));
    const QString box = console.waitForMessageBox(15s);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(console.windows("QRX HK42 FT71W").isEmpty());
    EXPECT_TRUE(bench.sim.frames().empty());

    ASSERT_TRUE(console.closeMessageBoxWithReturn(box));
    ASSERT_TRUE(bench.sim.waitForFrames(1, 15s)) << "no version query after the box";
    ASSERT_TRUE(console.findMainWindow(10s));
    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(4) >= 5; }, 30s)) << "no polling";
    EXPECT_FALSE(QDir(bench.dir.filePath("missing")).exists());
    EXPECT_EQ(console.process().state(), QProcess::Running);
}

// A full disk: one notice box that stops nothing, however many rows fail after it.
TEST(RecordingProgram, AFullDiskIsOneNoticeWhilePollingGoesOn) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole({"--record", "/dev/full"}));
    RealConsole& console = *bench.console;
    EXPECT_TRUE(console.messageBoxes().isEmpty());
    console.click(kStartButton);
    ASSERT_FALSE(console.waitForMessageBox(30s).isEmpty());
    const int reads = bench.levelQueries(2);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= reads + 30; }, 15s))
        << "the polling stopped at the notice";
    EXPECT_EQ(console.messageBoxes().size(), 1);
}

// The settings file's alarms in the program: the changes beside the recording.
TEST(RecordingProgram, TheSettingsFilesAlarmsGoBesideTheRecording) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // The console's settings folder is the test's own (OnlyPortEnvironment).
    ASSERT_TRUE(QDir().mkpath(bench.dir.filePath("probe-console")));
    QFile settings(bench.dir.filePath("probe-console/probe-console.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[alarms]\nlimit=10\nlimit.04=off\n[display]\nunit=dBuV/m\n");
    settings.close();
    ASSERT_TRUE(bench.startConsole({"--record", "run.csv"}));
    bench.console->click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 10; }, 30s)) << "no polling";
    bench.console->process().kill();
    ASSERT_TRUE(bench.console->process().waitForFinished(5000));

    QFile alarms(bench.dir.filePath("run-alarms.csv"));
    ASSERT_TRUE(alarms.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = alarms.readAll().split('\n');
    ASSERT_GE(rows.size(), 4); // the header, 02, 03, 04 and the end
    EXPECT_TRUE(rows[0].startsWith("time,address,identity,state,"));
    // Each probe's first judgement: 02 reads 12.5 V/m, above the limit; 04 has none.
    EXPECT_TRUE(rows[1].contains(",02,FT71W 0202,alarm,alarm,12.5,V/m,10,"))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[3].contains(",04,FT71W 0404,normal,normal,-1.5,V/m,,"))
        << rows[3].toStdString();
    // The recording keeps V/m whatever the panels show.
    const Recording recording = ReadRecording(bench.dir.filePath("run.csv"));
    ASSERT_FALSE(RowsOf(recording, 2).empty());
    EXPECT_EQ(RowsOf(recording, 2).front().reading, "12.5");
    EXPECT_EQ(RowsOf(recording, 2).front().unit, "V/m");
}

// A usage error: the reason on standard error, exit 2, and no window (no version query). No
// display is needed for it.
TEST(RecordingProgram, ARecordWithoutAFileIsAUsageError) {
    ConsoleBench bench(BenchProbes(), Screen::Offscreen);
    ConsoleLaunch how = bench.startup({"COMM=1", "--record"});
    how.readErrors = true;
    RealConsole& console = bench.launch(how);
    ASSERT_TRUE(console.process().waitForFinished(10000));
    EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.process().exitCode(), 2);
    const QString err = QString::fromLocal8Bit(console.process().readAllStandardError());
    EXPECT_TRUE(err.contains("probe-console: --record needs a file name")) << err.toStdString();
    EXPECT_TRUE(err.contains("Usage: probe-console")) << err.toStdString();
    EXPECT_FALSE(bench.sim.waitForFrames(1, 500ms));
}

} // namespace
