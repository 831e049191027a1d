// probe-cli poll's recording as a long unattended run has it, on probe-sim's pseudo-terminal:
// the syncs each policy makes (strace counts them), the files rotated by size and closed in
// their order (strace shows it), probe-cli verify on them, kill -9 at random moments, and the
// Excel profile read back by a real spreadsheet program (LibreOffice) with numbers as numbers.
#include "CliRun.h"
#include "QStringPrinting.h"
#include "RecordingText.h"
#include "SimProgram.h"
#include "Waits.h"
#include "WorkDir.h"
#include "readings/ClosedRecording.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <thread>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

class ProbeCliPollRecording : public testing::Test {
  protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList files(const QString& pattern) const {
        return QDir(m_dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }
    // probe-cli under strace, which writes the calls named in `calls` (with the files of their
    // descriptors) to trace.log; the lines of the trace that name `about`.
    QStringList traced(const QStringList& cliArguments, const QString& calls, const QString& about,
                       const QString& link, qint64* ms = nullptr) {
        QProcess strace;
        SetUpCli(strace, m_dir.path(), link);
        // The leak checker of a sanitizer build cannot run under ptrace; the trace is the point.
        QProcessEnvironment env = strace.processEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        strace.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        strace.start("strace",
                     QStringList{"-f", "-qq", "-y", "--seccomp-bpf", "-e", "trace=" + calls, "-o",
                                 path("trace.log"), PROBE_CLI_EXE} +
                         cliArguments);
        EXPECT_TRUE(strace.waitForFinished(60000));
        if (ms)
            *ms = timer.elapsed();
        EXPECT_EQ(strace.exitCode(), 0) << strace.readAllStandardError().toStdString();
        QFile log(path("trace.log"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains(about.toUtf8()))
                lines << QString::fromUtf8(line);
        return lines;
    }

    WorkDir m_dir;
};

// At the line's own pace (probe-sim --pace), 12 ms or so a read.
TEST_F(ProbeCliPollRecording, EachSyncPolicyMakesItsSyncsOffThePolling) {
    SimProgram sim(m_dir.path(), {"03,value=12.5", "05,value=0.25"}, {"--pace"});
    ASSERT_TRUE(sim.started());
    // The syncs of the policy's run; none of them by the thread that writes the rows.
    const auto syncs = [&](const char* policy, int rounds, qint64* ms) {
        const QString file = path(QStringLiteral("%1.csv").arg(policy));
        const QStringList calls = traced({"COMM=1", "poll", "--count", QString::number(rounds),
                                          "--record", file, "--record-sync", policy, "03", "05"},
                                         "write,fdatasync", file + ">", sim.link, ms);
        std::set<QString> writers;
        qsizetype lastWrite = -1;
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i].contains(" write(")) {
                writers.insert(calls[i].section(' ', 0, 0));
                lastWrite = i;
            }
        EXPECT_EQ(writers.size(), 1u) << policy;
        // The end syncs what is left on the way out: after the last row.
        qsizetype synced = 0;
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i].contains(" fdatasync(")) {
                ++synced;
                if (i < lastWrite) {
                    EXPECT_EQ(writers.count(calls[i].section(' ', 0, 0)), 0u)
                        << policy << ": synced by the thread that writes the rows";
                }
            }
        return synced;
    };
    qint64 ms = 0;
    // A sync a row; two rows may share one when a sync takes longer than a read.
    const qsizetype row = syncs("row", 20, &ms);
    EXPECT_LE(row, 40);
    EXPECT_GE(row, 20);
    // Within a second of each row: a sync a second at most, and one at the end.
    const qsizetype second = syncs("second", 80, &ms);
    EXPECT_GE(second, 1);
    EXPECT_LE(second, ms / 900 + 2) << ms << " ms";
    EXPECT_LT(second, 40) << "not a sync a row";
    EXPECT_EQ(syncs("none", 10, &ms), 0);
}

TEST_F(ProbeCliPollRecording, FilesRotateBySizeCloseInOrderAndVerifyChecksEach) {
    SimProgram sim(m_dir.path(), {"03,ident=FT71W 0303,value=12.5", "05,fault=silent"});
    ASSERT_TRUE(sim.started());
    const QStringList trace = traced({"COMM=1", "poll", "--count", "12", "--record",
                                      path("run.csv"), "--record-rotate-size", "300", "03", "05"},
                                     "fdatasync,fsync,renameat2,rename", m_dir.path(), sim.link);
    const QStringList closed = files("run-*.csv");
    ASSERT_GE(closed.size(), 3) << files("*").join(' ').toStdString();
    EXPECT_TRUE(files("*.part").isEmpty()) << "the end closes the last file";
    EXPECT_EQ(files("*.sha256").size(), closed.size());

    // The first file's closing, step by step: its rows synced, its name, its folder, then its
    // checksum synced, named and its folder again.
    const QString first = QRegularExpression::escape(path(closed[0]));
    const QString folder = QRegularExpression::escape(m_dir.path());
    const QStringList steps{
        "fdatasync\\(\\d+<" + first + "\\.part>\\)\\s+= 0",
        "renameat2\\(AT_FDCWD(<[^>]*>)?, \"" + first + "\\.part\", AT_FDCWD(<[^>]*>)?, \"" + first +
            "\", RENAME_NOREPLACE\\)\\s+= 0",
        "fsync\\(\\d+<" + folder + ">\\)\\s+= 0",
        "fdatasync\\(\\d+<" + first + "\\.sha256\\.part>\\)\\s+= 0",
        "rename\\(\"" + first + "\\.sha256\\.part\", \"" + first + "\\.sha256\"\\)\\s+= 0",
        "fsync\\(\\d+<" + folder + ">\\)\\s+= 0",
    };
    qsizetype at = 0;
    for (const QString& step : steps) {
        const QRegularExpression call(step);
        while (at < trace.size() && !call.match(trace[at]).hasMatch())
            ++at;
        EXPECT_LT(at, trace.size()) << "no " << step.toStdString() << " after the step before";
    }

    // Every row of the run once, in order, across the files: 12 of 03, 4 of 05.
    std::vector<RecordedRow> rows;
    for (const QString& name : closed) {
        const Recording file = ReadRecording(path(name));
        EXPECT_EQ(file.trouble, QString()) << name.toStdString();
        EXPECT_EQ(file.header, "time,address,identity,reading,unit,status,frequency_hz,"
                               "polarisation,point,forward_dbm,raw_reading,factor_db");
        rows.insert(rows.end(), file.rows.begin(), file.rows.end());
    }
    const auto of = [&rows](int address) {
        return std::count_if(rows.begin(), rows.end(),
                             [address](const RecordedRow& r) { return r.address == address; });
    };
    EXPECT_EQ(of(3), 12);
    EXPECT_EQ(of(5), 4);

    CliRun run = RunCli(QStringList{"verify"} + closed, m_dir.path());
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(run.out.count(": OK\n"), closed.size());

    // One cut short, one changed, one without its checksum, one that is not there.
    QFile cut(path(closed[0]));
    ASSERT_TRUE(cut.resize(cut.size() - 10));
    QFile changed(path(closed[1]));
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    QByteArray bytes = changed.readAll();
    bytes[bytes.size() - 3] = 'X';
    ASSERT_TRUE(changed.seek(0) && changed.write(bytes) == bytes.size());
    changed.close();
    ASSERT_TRUE(QFile::remove(ChecksumFileOf(path(closed[2]))));
    run = RunCli({"verify", closed[0], closed[1], closed[2], "gone.csv", closed.last()},
                 m_dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(QString::fromUtf8(run.out),
              QStringLiteral("%1: FAILED: truncated: %2 of %3 bytes\n"
                             "%4: FAILED: does not match its checksum\n"
                             "%5: FAILED: no checksum beside it (%5.sha256)\n"
                             "gone.csv: FAILED: cannot be read: No such file or directory\n"
                             "%6: OK\n")
                  .arg(closed[0])
                  .arg(cut.size())
                  .arg(cut.size() + 10)
                  .arg(closed[1], closed[2], closed.last()));
}

// kill -9 at twenty random moments of a poll that rotates a file every few rows: every file
// closed matches its checksum, every other is whole to its last row.
TEST_F(ProbeCliPollRecording, AKillAtAnyMomentLeavesClosedFilesMatchingAndTheRestWhole) {
    SimProgram sim(m_dir.path(), {"03,value=12.5", "05,value=-0.25"});
    ASSERT_TRUE(sim.started());
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 150);
    for (int moment = 0; moment < 20; ++moment) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", moment " << moment);
        const QString folder = path(QStringLiteral("run%1").arg(moment));
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcess cli;
        SetUpCli(cli, m_dir.path(), sim.link);
        cli.start(PROBE_CLI_EXE,
                  {"COMM=1", "poll", "--record", folder + "/run.csv", "--record-sync", "row",
                   "--record-rotate-size", "250", "03", "05"});
        ASSERT_TRUE(cli.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil(
            [&] { return QDir(folder).entryList({"*.csv"}, QDir::Files).size() >= 1; }, 10s, 1ms))
            << "no file closed";
        // The moment itself, not a wait for something.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        cli.kill();
        ASSERT_TRUE(cli.waitForFinished(5000));
        EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);
        int unsealed = 0;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            if (name.contains(".sha256"))
                continue;
            const QString file = folder + '/' + name;
            if (QFile::exists(ChecksumFileOf(file)))
                EXPECT_EQ(VerifyRecordingFile(file).text, "OK") << name.toStdString();
            else if (!name.endsWith(".part"))
                ++unsealed;
            const Recording recording = ReadRecording(file);
            EXPECT_TRUE(recording.trouble.isEmpty() &&
                        (recording.whole || recording.header.isEmpty()))
                << name.toStdString() << ": " << recording.trouble.toStdString();
        }
        EXPECT_LE(unsealed, 1) << "killed between a file's name and its checksum";
    }
}

// A cell of a spreadsheet as LibreOffice saves it: its type and its value.
struct Cell {
    QString type; // "float", "date", "string"; empty for an empty cell
    QString value;
};

// The rows of the first table of a flat OpenDocument spreadsheet.
std::vector<std::vector<Cell>> SheetRows(const QByteArray& fods) {
    std::vector<std::vector<Cell>> rows;
    QXmlStreamReader xml(fods);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("table-row")) {
            rows.emplace_back();
        } else if (xml.name() == QLatin1String("table-cell") && !rows.empty()) {
            const QXmlStreamAttributes a = xml.attributes();
            Cell cell{a.value("office:value-type").toString(), a.value("office:value").toString()};
            if (cell.type == QLatin1String("date"))
                cell.value = a.value("office:date-value").toString();
            const int repeated = qBound(1, a.value("table:number-columns-repeated").toInt(), 8);
            if (cell.type == QLatin1String("string"))
                cell.value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            for (int i = 0; i < repeated; ++i)
                rows.back().push_back(cell);
        }
    }
    return rows;
}

TEST_F(ProbeCliPollRecording, TheExcelProfileReadsBackInASpreadsheetWithNumbersAsNumbers) {
    SimProgram sim(m_dir.path(),
                   {"03,ident=FT71W 0303,value=12.5",
                    "05,ident==probe,value=ramp:from=-2,to=2,period=1s", "07,fault=silent"});
    ASSERT_TRUE(sim.started());
    QProcess cli;
    SetUpCli(cli, m_dir.path(), sim.link);
    QProcessEnvironment env = cli.processEnvironment();
    env.insert("TZ", "Europe/Berlin"); // local times an hour or two off UTC
    cli.setProcessEnvironment(env);
    // The clock as Berlin showed it, without its zone: what the rows' times must read.
    const QDateTime berlinThen = QDateTime::fromString(QDateTime::currentDateTime()
                                                           .toTimeZone(QTimeZone("Europe/Berlin"))
                                                           .toString(Qt::ISODate)
                                                           .left(19),
                                                       Qt::ISODate);
    cli.start(PROBE_CLI_EXE, {"COMM=1", "poll", "--count", "4", "--record", path("run.csv"),
                              "--record-profile", "excel", "03", "05", "07"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const Recording recording = ReadRecording(path("run.csv"));
    ASSERT_EQ(recording.trouble, QString());
    EXPECT_TRUE(recording.excel);
    EXPECT_EQ(recording.header, "time;address;identity;reading;unit;status;frequency_hz;"
                                "polarisation;point;forward_dbm;raw_reading;factor_db");
    ASSERT_EQ(recording.rows.size(), 12u);

    // LibreOffice as a German desktop opens a CSV: ";" between fields, UTF-8, the German
    // locale's decimal comma (language 1031).
    QProcess office;
    office.setWorkingDirectory(m_dir.path());
    office.start("soffice",
                 {"--headless", "--norestore",
                  "-env:UserInstallation=file://" + path("office-profile"), "--convert-to", "fods",
                  "--infilter=CSV:59,34,76,1,,1031", "--outdir", path("sheet"), path("run.csv")});
    ASSERT_TRUE(office.waitForFinished(120000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    QFile sheet(path("sheet/run.fods"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const std::vector<std::vector<Cell>> cells = SheetRows(sheet.readAll());
    ASSERT_GE(cells.size(), 13u);
    ASSERT_GE(cells[0].size(), 6u);
    EXPECT_EQ(cells[0][0].value, "time") << "the byte-order mark is no part of the first name";
    for (std::size_t r = 1; r <= 12; ++r) {
        const RecordedRow& row = recording.rows[r - 1];
        const std::vector<Cell>& cell = cells[r];
        ASSERT_GE(cell.size(), 6u) << r;
        // "2026-12-15 11:41:07,123" is the date and time 2026-12-15T11:41:07.12.
        EXPECT_EQ(cell[0].type, "date") << row.time.toStdString();
        EXPECT_EQ(cell[0].value.left(19), QString(row.time).replace(' ', 'T').left(19));
        const QDateTime written =
            QDateTime::fromString(QString(row.time).replace(' ', 'T').left(19), Qt::ISODate);
        EXPECT_LE(qAbs(written.secsTo(berlinThen)), 120)
            << row.time.toStdString() << ": Berlin's time, not UTC";
        EXPECT_EQ(cell[1].type, "float");
        EXPECT_EQ(cell[1].value.toInt(), row.address);
        if (row.status == "good") {
            EXPECT_EQ(cell[3].type, "float") << row.reading.toStdString();
            EXPECT_EQ(cell[3].value.toDouble(), row.reading.toDouble());
        } else {
            EXPECT_EQ(cell[3].type, "") << "a failed read has no reading";
        }
        EXPECT_EQ(cell[4].value, "V/m");
        EXPECT_EQ(cell[5].value, row.status);
    }
    EXPECT_EQ(cells[1][2].value, "FT71W 0303");
    EXPECT_EQ(cells[2][2].type, "string") << "a text, never a formula";
    EXPECT_EQ(cells[2][2].value, "'=probe");
}

} // namespace
