// probe-cli poll getting over a line that fails, on probe-sim's pseudo-terminal: the line hung up
// and brought back (SIGUSR1, SIGUSR2) with --reconnect, and a probe that drops most of its
// replies kept for the night with --identity-tries and --retry-off.
#include "CliRun.h"
#include "QStringPrinting.h"
#include "RecordingText.h"
#include "SimProgram.h"
#include "Waits.h"
#include "WorkDir.h"

#include <QDateTime>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

class ProbeCliPollRecovery : public testing::Test {
  protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::vector<QString> statuses(int address) const {
        std::vector<QString> s;
        for (const RecordedRow& row : RowsOf(ReadRecording(path("run.csv")), address))
            s.push_back(row.status);
        return s;
    }
    WorkDir m_dir;
};

TEST_F(ProbeCliPollRecovery, ALineHungUpAndBroughtBackIsReconnectedAndItsProbesPolledAgain) {
    SimProgram sim(m_dir.path(), {"03,value=12.5", "05,value=0.25"}, {"--pace"});
    ASSERT_TRUE(sim.started());
    QProcess cli;
    SetUpCli(cli, m_dir.path(), sim.link);
    cli.start(PROBE_CLI_EXE,
              {"COMM=1", "poll", "--reconnect", "--record", path("run.csv"), "03", "05"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return statuses(5).size() >= 5; }, 10s)) << "no polling";

    ::kill(static_cast<pid_t>(sim.processId()), SIGUSR1); // the line hangs up
    QByteArray err;
    ASSERT_TRUE(WaitUntil(
        [&] {
            cli.waitForReadyRead(20);
            err += cli.readAllStandardError();
            return err.contains("05 switched off") && err.contains("03 switched off");
        },
        10s))
        << err.toStdString();
    EXPECT_TRUE(err.contains("probe-cli: the port was lost; waiting for it to come back\n"))
        << err.toStdString();
    const std::size_t offRows = statuses(3).size();
    EXPECT_EQ(statuses(3).back(), "off");

    ::kill(static_cast<pid_t>(sim.processId()), SIGUSR2); // and comes back on a new pty
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<QString> three = statuses(3);
            return three.size() >= offRows + 3 && three.back() == "good" &&
                   statuses(5).back() == "good";
        },
        15s))
        << "no good reads after the line came back";
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000));
    err += cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("probe-cli: the port is back; 2 probe(s) polled again\n"))
        << err.toStdString();
}

// 06 drops 70 % of its replies (probe-sim's seed makes the drops the same each run): asked five
// times it gives its identity, and each time four failures switch it off it is switched on again
// a second later, so that it is never lost.
TEST_F(ProbeCliPollRecovery, AProbeThatDropsMostRepliesIsFoundAndNeverLost) {
    SimProgram sim(m_dir.path(), {"06,ident=FT71W 0606,value=3.5,drop=0.7"}, {"--seed", "8"});
    ASSERT_TRUE(sim.started());
    QProcess cli;
    SetUpCli(cli, m_dir.path(), sim.link);
    cli.start(PROBE_CLI_EXE, {"COMM=1", "poll", "--identity-tries", "5", "--retry-off", "1",
                              "--record", path("run.csv"), "06"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    // Until it has been switched off and read well again.
    const auto offThenGood = [&] {
        bool off = false;
        for (const RecordedRow& row : RowsOf(ReadRecording(path("run.csv")), 6)) {
            off = off || row.status == "off";
            if (off && row.status == "good")
                return true;
        }
        return false;
    };
    const bool recovered = WaitUntil(offThenGood, 30s, 50ms);
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000));
    const QByteArray err = cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();
    ASSERT_TRUE(recovered) << err.toStdString();
    const std::vector<RecordedRow> rows = RowsOf(ReadRecording(path("run.csv")), 6);
    EXPECT_EQ(rows.front().identity, "FT71W 0606") << err.toStdString();
    EXPECT_GE(sim.received("#06?v*").size(), 2u) << "its first identity reply was dropped";
    // A second at least between a switch-off and the next read.
    std::size_t off = 0;
    while (rows[off].status != "off")
        ++off;
    ASSERT_LT(off + 1, rows.size());
    const QDateTime offAt = QDateTime::fromString(rows[off].time, Qt::ISODateWithMs);
    const QDateTime nextAt = QDateTime::fromString(rows[off + 1].time, Qt::ISODateWithMs);
    EXPECT_GE(offAt.msecsTo(nextAt), 1000);
    EXPECT_TRUE(err.contains("probe-cli: 06 switched off after 4 failed reads in a row; on again "
                             "in 1 s\nprobe-cli: 06 switched on again after 1 s\n"))
        << err.toStdString();
}

} // namespace
