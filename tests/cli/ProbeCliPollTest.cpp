// probe-cli poll as a technician runs it, on probe-sim's pseudo-terminal: the CSV on standard
// output or in a file, checked against the replies probe-sim logged; signals; exit statuses.
// Both programs run as children; the port reaches probe-cli through its launch environment.
#include "CliRun.h"
#include "QStringPrinting.h"
#include "SimProgram.h"
#include "Waits.h"
#include "WorkDir.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kHeader = "time,address,identity,reading,unit,status,frequency_hz,polarisation,"
                           "point,forward_dbm,raw_reading,factor_db\r\n";
const QByteArray kSixColumnHeader = "time,address,identity,reading,unit,status\r\n";

struct Row {
    QString time;
    int address;
    QString identity;
    QString reading;
    QString status;
};

// The rows of a recording: every line whole (CRLF), each in the recording's shape. Lines that
// are not go to bad.
std::vector<Row> Rows(const QByteArray& csv, std::vector<QByteArray>& bad) {
    static const QRegularExpression shape(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z),(\\d\\d),([^,\"]*),([^,]*),V/m,"
        "(good|failed|off),,,,,,$"); // no context is set, no probe has a table
    std::vector<Row> rows;
    if (!csv.isEmpty() && !csv.endsWith("\r\n"))
        bad.push_back("(no line end at the end) " + csv.right(40));
    QList<QByteArray> lines = csv.split('\n');
    lines.removeLast(); // after the last line end
    for (const QByteArray& line : lines) {
        const auto m = shape.match(QString::fromUtf8(line.chopped(line.endsWith('\r') ? 1 : 0)));
        if (!line.endsWith('\r') || !m.hasMatch()) {
            bad.push_back(line);
            continue;
        }
        rows.push_back(
            {m.captured(1), m.captured(2).toInt(), m.captured(3), m.captured(4), m.captured(5)});
    }
    return rows;
}

std::vector<Row> RowsAfterHeader(const QByteArray& csv) {
    EXPECT_TRUE(csv.startsWith(kHeader)) << csv.left(80).toStdString();
    std::vector<QByteArray> bad;
    std::vector<Row> rows = Rows(csv.mid(kHeader.size()), bad);
    for (const QByteArray& line : bad)
        ADD_FAILURE() << "not a whole row: " << line.toStdString();
    return rows;
}

std::vector<Row> Of(const std::vector<Row>& rows, int address) {
    std::vector<Row> of;
    for (const Row& r : rows)
        if (r.address == address)
            of.push_back(r);
    return of;
}

// Reads what probe-cli writes into `out` until `enough` holds of it; false after ten seconds.
bool ReadUntil(QProcess& cli, QByteArray& out,
               const std::function<bool(const QByteArray&)>& enough) {
    return WaitUntil(
        [&] {
            cli.waitForReadyRead(50);
            out += cli.readAllStandardOutput();
            return enough(out);
        },
        10000ms);
}

QString UtcNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

class ProbeCliPoll : public testing::Test {
  protected:
    WorkDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

TEST_F(ProbeCliPoll, CountRoundsOverTwoProbesGivesAHeaderAndARowPerRead) {
    SimProgram sim(m_dir.path(), {"03,ident=FT71W 0303,value=12.5",
                                  "05,ident=FT71W 0505,value=ramp:from=-2,to=2,period=1s"});
    ASSERT_TRUE(sim.started());
    const QString before = UtcNow();
    const CliRun run =
        RunCli({"COMM=1", "poll", "--count", "3", "03", "05"}, m_dir.path(), sim.link);
    const QString after = UtcNow();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");

    const std::vector<Row> rows = RowsAfterHeader(run.out);
    ASSERT_EQ(rows.size(), 6u) << run.out.toStdString();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].address, k % 2 == 0 ? 3 : 5);
        EXPECT_EQ(rows[k].identity, k % 2 == 0 ? "FT71W 0303" : "FT71W 0505");
        EXPECT_EQ(rows[k].status, "good");
        // UTC now, in the order of the reads
        EXPECT_LE(before, rows[k].time);
        EXPECT_LE(rows[k].time, after);
        if (k > 0) {
            EXPECT_LE(rows[k - 1].time, rows[k].time);
        }
    }
    // Each reading is the very number probe-sim sent, written as the shortest decimal.
    for (const int a : {3, 5}) {
        const std::vector<float> sent = sim.levelsSent(a);
        const std::vector<Row> mine = Of(rows, a);
        ASSERT_EQ(sent.size(), 3u) << "address " << a;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(mine[k].reading.toFloat(), sent[k]) << mine[k].reading.toStdString();
    }
    EXPECT_EQ(Of(rows, 3)[0].reading, "12.5");
    EXPECT_EQ(sim.received("#03?v*").size(), 1u);
    EXPECT_EQ(sim.received("#05?v*").size(), 1u);
}

TEST_F(ProbeCliPoll, ASilentProbeGivesFailedRowsThenOffAndIsNotAskedAgain) {
    SimProgram sim(m_dir.path(), {"03,value=-0.25", "07,fault=silent"});
    ASSERT_TRUE(sim.started());
    const CliRun run =
        RunCli({"COMM=1", "poll", "--count", "6", "03", "07"}, m_dir.path(), sim.link);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<Row> rows = RowsAfterHeader(run.out);
    std::vector<QString> seven;
    for (const Row& r : Of(rows, 7)) {
        seven.push_back(r.status);
        EXPECT_EQ(r.reading, "");
        EXPECT_EQ(r.identity, "");
    }
    EXPECT_EQ(seven, (std::vector<QString>{"failed", "failed", "failed", "off"}));
    EXPECT_EQ(Of(rows, 3).size(), 6u);
    EXPECT_EQ(sim.received("#07?T*").size(), 4u);
    EXPECT_EQ(run.err, "probe-cli: no identity from 07; its rows have none\n"
                       "probe-cli: 07 switched off after 4 failed reads in a row\n");
}

// A reply 0.4 s late, after its query gave up, is let go before the next probe is asked: probe 03
// answers the scan but never a level query, so any reading in its rows would be 02's.
TEST_F(ProbeCliPoll, ALateReplyNeverShowsAsTheNextProbesReading) {
    SimProgram sim(m_dir.path(), {"02,fault=late:after=0.4s", "03,fault=nolevel"});
    ASSERT_TRUE(sim.started());
    const CliRun run =
        RunCli({"COMM=1", "poll", "--count", "5", "02", "03"}, m_dir.path(), sim.link);
    const std::vector<Row> rows = RowsAfterHeader(run.out);
    for (const int a : {2, 3}) {
        std::vector<QString> statuses;
        for (const Row& r : Of(rows, a)) {
            statuses.push_back(r.status);
            EXPECT_EQ(r.reading, "") << a << ": " << r.reading.toStdString();
        }
        EXPECT_EQ(statuses, (std::vector<QString>{"failed", "failed", "failed", "off"})) << a;
    }
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
}

TEST_F(ProbeCliPoll, WhenEveryProbeIsOffThePollEndsWithStatusOne) {
    SimProgram sim(m_dir.path(), {"07,fault=silent"});
    ASSERT_TRUE(sim.started());
    const CliRun run = RunCli({"COMM=1", "poll", "07"}, m_dir.path(), sim.link);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(RowsAfterHeader(run.out).size(), 4u);
    EXPECT_TRUE(
        run.err.endsWith("probe-cli: every probe is switched off; nothing is left to poll\n"))
        << run.err.toStdString();
}

TEST_F(ProbeCliPoll, ASignalEndsItCleanlyWithOnlyWholeRows) {
    // At the pace of a real line the signal mostly comes while a reply is awaited.
    SimProgram sim(m_dir.path(), {"03,value=12.5", "05,value=0.25"}, {"--pace"});
    ASSERT_TRUE(sim.started());
    const auto levelQueries = [&] {
        return sim.received("#03?T*").size() + sim.received("#05?T*").size();
    };
    for (const int sig : {SIGTERM, SIGINT}) {
        const std::size_t queriesBefore = levelQueries();
        QProcess cli;
        SetUpCli(cli, m_dir.path(), sim.link);
        cli.start(PROBE_CLI_EXE, {"COMM=1", "poll", "03", "05"});
        ASSERT_TRUE(cli.waitForStarted(5000));
        QByteArray out;
        ASSERT_TRUE(ReadUntil(cli, out, [](const QByteArray& o) { return o.count('\n') > 20; }));
        ::kill(static_cast<pid_t>(cli.processId()), sig);
        ASSERT_TRUE(cli.waitForFinished(10000));
        out += cli.readAllStandardOutput();
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(cli.exitCode(), 0) << sig;
        const std::vector<Row> rows = RowsAfterHeader(out);
        EXPECT_GE(rows.size(), 20u); // those seen before the signal, at least
        for (const Row& r : rows)
            EXPECT_EQ(r.status, "good") << "a read cut by the signal: " << sig;
        // probe-sim answered every query it was asked; each answer is one row.
        EXPECT_EQ(levelQueries() - queriesBefore, rows.size()) << sig;
        EXPECT_EQ(cli.readAllStandardError(), "") << sig;
    }
}

TEST_F(ProbeCliPoll, ASignalEndsThePauseBetweenRounds) {
    SimProgram sim(m_dir.path(), {"03,value=12.5"});
    ASSERT_TRUE(sim.started());
    QProcess cli;
    SetUpCli(cli, m_dir.path(), sim.link);
    cli.start(PROBE_CLI_EXE, {"COMM=1", "poll", "--interval", "600000", "03"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    QByteArray out;
    ASSERT_TRUE(ReadUntil(cli, out, [](const QByteArray& o) { return o.count('\n') == 2; }));
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000)) << "still in its ten-minute pause";
    EXPECT_EQ(cli.exitCode(), 0);
    EXPECT_EQ(RowsAfterHeader(out + cli.readAllStandardOutput()).size(), 1u);
}

TEST_F(ProbeCliPoll, TheIntervalSpacesTheRounds) {
    SimProgram sim(m_dir.path(), {"03,value=12.5"});
    ASSERT_TRUE(sim.started());
    const CliRun run =
        RunCli({"COMM=1", "poll", "--interval=150", "--count=3", "03"}, m_dir.path(), sim.link);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<double> at = sim.received("#03?T*");
    ASSERT_EQ(at.size(), 3u);
    // A lower bound only, wide of the exact rule (which PollTest checks on a manual clock): the
    // frames of one round may reach probe-sim later than those of the next.
    EXPECT_GT(at[1] - at[0], 100.0);
    EXPECT_GT(at[2] - at[1], 100.0);
}

TEST_F(ProbeCliPoll, RecordAppendsToAFileAndStartsANewOneWithTheHeader) {
    SimProgram sim(m_dir.path(), {"03,ident=FT71W 0303,value=12.5"});
    ASSERT_TRUE(sim.started());
    const QByteArray old = kHeader + "2026-01-01T00:00:00.000Z,03,FT71W 0303,1,V/m,good,,,,,,\r\n";
    {
        QFile f(path("old.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    CliRun run = RunCli({"COMM=1", "poll", "--count", "2", "--record", path("old.csv"), "03"},
                        m_dir.path(), sim.link);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    QFile oldFile(path("old.csv"));
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray appended = oldFile.readAll();
    ASSERT_TRUE(appended.startsWith(old));
    std::vector<QByteArray> bad;
    EXPECT_EQ(Rows(appended.mid(old.size()), bad).size(), 2u);
    EXPECT_TRUE(bad.empty()) << appended.toStdString();

    // The option in its other form, the port option after it.
    run = RunCli({"poll", "--record=" + path("new.csv"), "--count=1", "03", "COMM=1"}, m_dir.path(),
                 sim.link);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    QFile newFile(path("new.csv"));
    ASSERT_TRUE(newFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(RowsAfterHeader(newFile.readAll()).size(), 1u);
}

// A recording of the six columns from before the test context is never given rows of twelve:
// the run records beside it and says where on standard error; the next run that names it
// appends to the file beside it.
TEST_F(ProbeCliPoll, ARecordingOfSixColumnsGetsANewFileBesideIt) {
    SimProgram sim(m_dir.path(), {"03,ident=FT71W 0303,value=12.5"});
    ASSERT_TRUE(sim.started());
    const QByteArray six =
        kSixColumnHeader + "2026-01-01T00:00:00.000Z,03,FT71W 0303,1,V/m,good\r\n";
    {
        QFile f(path("six.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(six);
    }
    for (const std::size_t rows : {1u, 2u}) {
        const CliRun run =
            RunCli({"COMM=1", "poll", "--count", "1", "--record", path("six.csv"), "03"},
                   m_dir.path(), sim.link);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "probe-cli: " + path("six.csv").toUtf8() +
                               " holds a recording of six columns, from before the test context; "
                               "this run records to " +
                               path("six-2.csv").toUtf8() + " beside it.\n");
        QFile beside(path("six-2.csv"));
        ASSERT_TRUE(beside.open(QIODevice::ReadOnly));
        EXPECT_EQ(RowsAfterHeader(beside.readAll()).size(), rows);
    }
    QFile sixFile(path("six.csv"));
    ASSERT_TRUE(sixFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(sixFile.readAll(), six) << "untouched";
}

TEST_F(ProbeCliPoll, ARecordThatCannotBeWrittenIsSaid) {
    SimProgram sim(m_dir.path(), {"03,value=12.5"});
    ASSERT_TRUE(sim.started());
    const QString missing = path("missing/run.csv");
    CliRun run = RunCli({"COMM=1", "poll", "--record", missing, "03"}, m_dir.path(), sim.link);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "probe-cli: Cannot record to " + missing.toUtf8() + ": No such file or directory\n");
    EXPECT_EQ(sim.received("#03?T*").size(), 0u);

    // A full disk: told once, the poll goes on to the end, and ends saying what was lost.
    run = RunCli({"COMM=1", "poll", "--count", "3", "--record", "/dev/full", "03"}, m_dir.path(),
                 sim.link);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "probe-cli: Cannot write to the recording /dev/full: No space left on "
                       "device. Polling goes on; the recording resumes when writes succeed "
                       "again.\n"
                       "probe-cli: 3 reads were not recorded to /dev/full\n");
    EXPECT_EQ(sim.received("#03?T*").size(), 3u);

    // A full standard output likewise.
    QProcess cli;
    SetUpCli(cli, m_dir.path(), sim.link);
    cli.setStandardOutputFile(QStringLiteral("/dev/full"));
    cli.start(QStringLiteral(PROBE_CLI_EXE), {"COMM=1", "poll", "--count", "2", "03"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(cli.readAllStandardError().endsWith(
        "probe-cli: 2 reads were not recorded to standard output\n"));
}

TEST_F(ProbeCliPoll, BadArgumentsExitTwoWithTheReason) {
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"poll"}, "poll needs at least one bus address from 00 to 99"},
        {{"COMM=1", "poll", "123"}, "\"123\" is not a bus address from 00 to 99"},
        {{"poll", "--count", "0", "03"}, "--count takes a number of rounds from 1 up"},
        {{"poll", "--interval", "soon", "03"}, "--interval takes milliseconds"},
        {{"poll", "--bogus", "03"}, "unknown option \"--bogus\""},
        {{"poll", "03", "3"}, "address 03 is given twice"},
        // No port named 0 or x: a bad argument, not a port that fails to open.
        {{"COMM=x", "read", "03"}, "COMM= names no port: the ports are 1 to 9"},
        {{"COMM=0"}, "COMM= names no port: the ports are 1 to 9"},
        {{"--record", "a.csv", "version"}, "--record is an option of poll alone"},
    };
    for (const auto& [args, reason] : cases) {
        const CliRun run = RunCli(args, m_dir.path());
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("probe-cli: " + reason)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("usage: probe-cli")) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
    }
}

// Each port tried says why it did not open, naming its device, before the verdict.
TEST_F(ProbeCliPoll, NoPortExitsOneAndSaysWhy) {
    const auto none = [this](int port) {
        return QFile::encodeName(m_dir.path() + (port == 1 ? QStringLiteral("/none")
                                                           : QStringLiteral("/none%1").arg(port)));
    };
    CliRun run = RunCli({"COMM=1", "poll", "03"}, m_dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "probe-cli: port 1, " + none(1) +
                           ": no such device\n"
                           "probe-cli: COMM PORT 1  Not Available\n");
    EXPECT_EQ(run.out, "");
    run = RunCli({"poll", "03"}, m_dir.path());
    EXPECT_EQ(run.status, 1);
    QByteArray err;
    for (int port = 1; port <= 4; ++port)
        err += "probe-cli: port " + QByteArray::number(port) + ", " + none(port) +
               ": no such device\n";
    EXPECT_EQ(run.err, err + "probe-cli: No COMM PORTs Available\n");
}

} // namespace
