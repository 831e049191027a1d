// The console's recording on a real pseudo-terminal: the offscreen window with the real port and
// clock against probe-sim, the recorder built as the program builds it.
#include "BenchProbes.h"
#include "ConsoleOnBus.h"
#include "QStringPrinting.h"
#include "RecordedRows.h"
#include "console/ThreeDPanel.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(ConsoleRecording, EveryReadIsARowWithTheValueTheProbeSent) {
    WorkDir dir;
    const QString path = dir.filePath("run.csv");
    const auto start = std::chrono::system_clock::now();
    ConsoleOnBus rig({"--record", path});
    ASSERT_NE(rig.recorder(), nullptr) << rig.under.ui.all().toStdString();

    // 04 answers a few times, then falls silent: three failed reads, and the fourth switches it
    // off. 02 and 03 go on until it is off.
    bool silenced = false;
    ASSERT_TRUE(rig.pollUntil([&] {
        if (!silenced && SentTo(rig.line.sim(), 4).size() >= 3) {
            probesim::ProbeConfig silent = BenchProbes()[2];
            silent.fault.kind = probesim::FaultKind::Silent;
            rig.line.sim().setProbe(silent);
            silenced = true;
        }
        return rig.under.state.Devices[4].Polling == 0 && rig.levelQueries(2) >= 20;
    }));
    const auto end = std::chrono::system_clock::now();

    const Recording recording = ReadRecording(path);
    ASSERT_EQ(recording.trouble, QString());
    EXPECT_TRUE(recording.whole);
    EXPECT_EQ(recording.header, "time,address,identity,reading,unit,status,frequency_hz,"
                                "polarisation,point,forward_dbm,raw_reading,factor_db");
    ExpectGoodRowsMatch(RowsOf(recording, 2), SentTo(rig.line.sim(), 2), "FT71W 0202", false);
    ExpectGoodRowsMatch(RowsOf(recording, 3), SentTo(rig.line.sim(), 3), "FT71W 0303", false);
    ExpectGoodRowsMatch(RowsOf(recording, 4), SentTo(rig.line.sim(), 4), "FT71W 0404", false);
    EXPECT_EQ(RowsOf(recording, 2).size(), std::size_t(rig.levelQueries(2)));

    // One row per read of 04 as well: the good ones, three failed ones without a reading, the one
    // that switched it off, and nothing after it.
    const std::vector<RecordedRow> rows4 = RowsOf(recording, 4);
    ASSERT_GE(rows4.size(), 7u);
    std::vector<QString> tail;
    for (std::size_t i = rows4.size() - 4; i < rows4.size(); ++i) {
        tail.push_back(rows4[i].status);
        EXPECT_EQ(rows4[i].reading, QString());
    }
    EXPECT_EQ(tail, (std::vector<QString>{"failed", "failed", "failed", "off"}));
    EXPECT_EQ(rows4.size(), std::size_t(rig.levelQueries(4)));

    // Stamped with the wall-clock time of the read, in order.
    const auto ms = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    QString previous;
    for (const RecordedRow& row : recording.rows) {
        const QDateTime time = QDateTime::fromString(row.time, Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << row.time.toStdString();
        EXPECT_TRUE(row.time.endsWith('Z'));
        EXPECT_GE(time.toMSecsSinceEpoch(), ms(start) - 1);
        EXPECT_LE(time.toMSecsSinceEpoch(), ms(end));
        EXPECT_GE(row.time, previous);
        previous = row.time;
    }
    EXPECT_TRUE(rig.under.ui.messages.empty()) << rig.under.ui.all().toStdString();
    EXPECT_TRUE(rig.under.ui.told.empty());

    // The lamps say in words what the rows say.
    const QString lastGood =
        QDateTime::fromString(RowsOf(recording, 2).back().time, Qt::ISODateWithMs)
            .toLocalTime()
            .toString("HH:mm:ss");
    EXPECT_EQ(rig.under.form.pnlFlag(0).toolTip(), "good read at " + lastGood);
    EXPECT_EQ(rig.under.form.pnlFlag(2).toolTip(), "switched off after 4 failed reads");
}

TEST(ConsoleRecording, AnExistingRecordingIsAppendedTo) {
    WorkDir dir;
    const QString path = dir.filePath("run.csv");
    const QByteArray before = "time,address,identity,reading,unit,status,frequency_hz,polarisation,"
                              "point,forward_dbm,raw_reading,factor_db\r\n"
                              "2026-01-15T09:00:00.000Z,02,FT71W 0202,1,V/m,good,,,,,,\r\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ConsoleOnBus rig({"--record=" + path});
    rig.pollUntil([&] { return rig.levelQueries(2) >= 2; });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_EQ(after.count("time,address"), 1);
    EXPECT_GE(ReadRecording(path).rows.size(), 7u);
}

struct UnopenableCase {
    const char* name;
    const char* file; // under the test's folder
    const char* reason;
};
void PrintTo(const UnopenableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnopenableRecording : public testing::TestWithParam<UnopenableCase> {};

// A message box names the file and the reason, and the console polls without a recording.
TEST_P(UnopenableRecording, IsToldInAMessageBoxAndTheConsolePollsWithoutIt) {
    const UnopenableCase& c = GetParam();
    WorkDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder"));
    ConsoleOnBus rig({"COMM=1", "--record", path});
    EXPECT_EQ(rig.recorder(), nullptr);
    ASSERT_EQ(rig.under.ui.messages.size(), 1u);
    EXPECT_EQ(rig.under.ui.messages[0],
              QStringLiteral("Cannot record to %1: %2").arg(path, QString::fromUtf8(c.reason)));
    EXPECT_EQ(rig.under.ui.icons[0], MessageIcon::Exclamation);

    EXPECT_TRUE(rig.pollUntil([&] { return rig.levelQueries(4) >= 3; }));
    EXPECT_EQ(rig.under.form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(rig.under.ui.messages.size(), 1u);
    EXPECT_TRUE(rig.under.ui.told.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnopenableRecording,
                         testing::Values(UnopenableCase{"NoFolder", "missing/run.csv",
                                                        "No such file or directory"},
                                         UnopenableCase{"AFolder", "folder", "Is a directory"}));

// A full disk: told once, the polling goes on at the same pace, nothing else is told.
TEST(ConsoleRecording, AFullDiskIsToldOnceAndPollingGoesOn) {
    ConsoleOnBus rig({"--record", "/dev/full"});
    ASSERT_NE(rig.recorder(), nullptr) << rig.under.ui.all().toStdString();
    EXPECT_TRUE(rig.pollUntil([&] { return rig.levelQueries(4) >= 20; }));
    ASSERT_EQ(rig.under.ui.told.size(), 1u);
    EXPECT_TRUE(rig.under.ui.told[0].startsWith(
        "Cannot write to the recording /dev/full: No space left on device. Polling goes on"))
        << rig.under.ui.told[0].toStdString();
    EXPECT_TRUE(rig.under.ui.messages.empty());
    for (int address : {2, 3, 4})
        EXPECT_GE(rig.levelQueries(address), 20);
}

} // namespace
