// A run shown again: probe-sim replays a recording in the spreadsheet profile (a byte-order
// mark, ";", decimal commas, local times, a later column), probe-cli polls the replayed bus and
// records it again, and every probe's readings come back as they were, in order, at their
// times, with their identities.
#include "CliRun.h"
#include "RecordingText.h"
#include "SimProgram.h"
#include "Waits.h"
#include "WorkDir.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

struct Read {
    QString time;
    QString identity;
    QString reading; // "." for the decimal point; empty for a failed read
    QString status;
    bool operator==(const Read& o) const {
        return identity == o.identity && reading == o.reading && status == o.status;
    }
};

void PrintTo(const Read& r, std::ostream* os) {
    *os << r.identity.toStdString() << " " << r.reading.toStdString() << " "
        << r.status.toStdString();
}

using Reads = std::map<int, std::vector<Read>>;

// Six reads a second apart for each of three probes; 07 fails once in the middle, and 05's
// identity is one a spreadsheet would run as a formula.
const char* const kProbes[] = {"03;FT71W 0303", "05;'=odd", "07;FT71W 0707"};
const char* const kReadings[][6] = {{"1,5", "2,25", "3,125", "-4,5", "5", "6,75"},
                                    {"10,5", "11", "-12,25", "13", "0,375", "15"},
                                    {"0,5", "0,25", "", "0,125", "1e-7", "7"}};

QByteArray SpreadsheetRecording() {
    QByteArray csv = "\xEF\xBB\xBF"
                     "time;address;identity;reading;unit;status;frequency_hz\r\n";
    for (int k = 0; k < 6; ++k)
        for (int p = 0; p < 3; ++p) {
            const QByteArray reading = kReadings[p][k];
            csv += QStringLiteral("2026-12-15 11:41:%1,%2;")
                       .arg(7 + k, 2, 10, QLatin1Char('0'))
                       .arg(10 * p, 3, 10, QLatin1Char('0'))
                       .toUtf8() +
                   kProbes[p] + ";" + reading + ";V/m;" + (reading.isEmpty() ? "failed" : "good") +
                   ";80000000\r\n";
        }
    return csv;
}

// What the recording holds, as the console writes it again: the default profile.
Reads Originals() {
    Reads reads;
    const int addresses[] = {3, 5, 7};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 6; ++k) {
            const QString reading = QString::fromUtf8(kReadings[p][k]).replace(',', '.');
            reads[addresses[p]].push_back({QStringLiteral("+%1 s").arg(k),
                                           QString::fromUtf8(kProbes[p]).mid(3), reading,
                                           reading.isEmpty() ? "failed" : "good"});
        }
    return reads;
}

// The rows of a default-profile recording, by address.
Reads ReadsOf(const QByteArray& csv) {
    Reads reads;
    QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].trimmed().split(',');
        if (f.size() == 12) // the six of the read, then its (empty) context and correction
            reads[f[1].toInt()].push_back({QString::fromUtf8(f[0]), QString::fromUtf8(f[2]),
                                           QString::fromUtf8(f[3]), QString::fromUtf8(f[5])});
    }
    return reads;
}

// One read for each run of the same read: the replay answers every query while a read is due.
std::vector<Read> Runs(const std::vector<Read>& reads) {
    std::vector<Read> runs;
    for (const Read& r : reads)
        if (runs.empty() || !(runs.back() == r))
            runs.push_back(r);
    return runs;
}

double Ms(const QString& utc) {
    return double(QDateTime::fromString(utc, Qt::ISODateWithMs).toMSecsSinceEpoch());
}

TEST(ProbeSimReplay, GivesEveryProbesReadingsBackInOrderAtTheirTimes) {
    WorkDir dir;
    QFile original(dir.filePath("original.csv"));
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write(SpreadsheetRecording());
    original.close();
    constexpr double kSpeed = 2;
    SimProgram sim(dir.path(), {}, {"--replay", original.fileName(), "--speed", "2"});
    ASSERT_TRUE(sim.started());

    const QString again = dir.filePath("again.csv");
    QProcess cli;
    SetUpCli(cli, dir.path(), sim.link);
    cli.start(QStringLiteral(PROBE_CLI_EXE),
              {"COMM=1", "poll", "--record", again, "--interval", "10", "03", "05", "07"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    const Reads expected = Originals();
    // Until every probe has shown its last read (the replay keeps it after the end).
    const bool allShown = WaitUntil(
        [&] {
            QFile f(again);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const Reads got = ReadsOf(f.readAll());
            for (const auto& [address, reads] : expected)
                if (!got.contains(address) || Runs(got.at(address)).size() < reads.size())
                    return false;
            return true;
        },
        15s, 50ms);
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    ASSERT_TRUE(allShown);

    QFile f(again);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Reads got = ReadsOf(f.readAll());
    const double start = Ms(got.at(3).front().time); // the first read: the replay's clock starts
    for (const auto& [address, reads] : expected) {
        const double offset = 10.0 * (address - 3) / 2; // 03, 05 and 07 come 10 ms apart
        const std::vector<Read> runs = Runs(got.at(address));
        ASSERT_EQ(runs, reads) << "probe " << address;
        // Each read shows from its time on, a second apart in the recording, half that here:
        // never early, and late by at most a failed read's wait and a round.
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const double due = (1000.0 * double(k) + offset) / kSpeed;
            const double shown = Ms(runs[k].time) - start;
            EXPECT_GE(shown, due - 30) << address << " read " << k;
            EXPECT_LE(shown, due + 700) << address << " read " << k;
        }
    }
}

// What probe-cli records in the Excel profile (local times of a zone an hour off UTC, decimal
// commas) replays as it was recorded: the replay of it, polled again, gives its readings back.
TEST(ProbeSimReplay, ReplaysTheExcelProfileAsTheProgramsWriteIt) {
    WorkDir dir;
    const QString excel = dir.filePath("excel.csv");
    {
        SimProgram sim(dir.path(), {"03,ident=FT71W 0303,value=ramp:from=-2,to=2,period=1.3s"});
        ASSERT_TRUE(sim.started());
        QProcess cli;
        SetUpCli(cli, dir.path(), sim.link);
        QProcessEnvironment env = cli.processEnvironment();
        env.insert("TZ", "Europe/Berlin");
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(PROBE_CLI_EXE),
                  {"COMM=1", "poll", "--interval", "250", "--count", "6", "--record", excel,
                   "--record-profile", "excel", "03"});
        ASSERT_TRUE(cli.waitForFinished(20000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    }
    const Recording original = ReadRecording(excel);
    ASSERT_TRUE(original.excel);
    ASSERT_EQ(original.rows.size(), 6u);
    std::vector<QString> readings;
    for (const RecordedRow& row : original.rows)
        readings.push_back(row.reading);

    SimProgram replay(dir.path(), {}, {"--replay", excel, "--speed", "4"});
    ASSERT_TRUE(replay.started());
    const QString again = dir.filePath("again.csv");
    QProcess cli;
    SetUpCli(cli, dir.path(), replay.link);
    cli.start(QStringLiteral(PROBE_CLI_EXE),
              {"COMM=1", "poll", "--record", again, "--interval", "10", "03"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    std::vector<QString> shown;
    const bool allShown = WaitUntil(
        [&] {
            shown.clear();
            for (const RecordedRow& row : ReadRecording(again).rows)
                if (shown.empty() || shown.back() != row.reading)
                    shown.push_back(row.reading);
            return shown.size() >= readings.size();
        },
        15s, 50ms);
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000));
    ASSERT_TRUE(allShown);
    EXPECT_EQ(shown, readings);
}

} // namespace
