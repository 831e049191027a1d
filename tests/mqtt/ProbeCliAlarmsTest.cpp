// probe-cli poll judging its reads against the settings file's alarms while it polls probe-sim
// and publishes to a real mosquitto: a probe above the limit, one in the warning band, one
// normal and one that sweeps through every state. The alarm file beside the recording must be
// what the judge makes of the recording's own rows, the retained alarm topics must say where
// each probe ended, and the recording keeps its rows as they were.
#include "Broker.h"
#include "CliRun.h"
#include "FileText.h"
#include "QStringPrinting.h"
#include "SimProgram.h"
#include "Subscriber.h"
#include "alarms/AlarmFile.h"
#include "alarms/AlarmJudge.h"
#include "alarms/AlarmOutput.h"
#include "values/AlarmSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace probe;
using namespace probe::test;

namespace {

const QByteArray kRecordingHeader = "time,address,identity,reading,unit,status,frequency_hz,"
                                    "polarisation,point,forward_dbm,raw_reading,factor_db\r\n";

// The recording's rows back as reads (no identity here holds a comma).
std::vector<LevelRead> Reads(const QByteArray& csv) {
    std::vector<LevelRead> reads;
    for (const QByteArray& line : csv.mid(kRecordingHeader.size()).split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList f = QString::fromUtf8(line.trimmed()).split(',');
        LevelRead r;
        const QDateTime t = QDateTime::fromString(f.value(0), Qt::ISODateWithMs);
        r.ended = std::chrono::system_clock::time_point{} +
                  std::chrono::milliseconds(t.toMSecsSinceEpoch());
        r.address = f.value(1).toInt();
        r.identity = f.value(2);
        r.value = f.value(3).toFloat();
        EXPECT_EQ(f.value(4), "V/m");
        const QString status = f.value(5);
        r.status = status == "good"     ? ReadStatus::Good
                   : status == "failed" ? ReadStatus::Failed
                                        : ReadStatus::Off;
        reads.push_back(r);
    }
    return reads;
}

class ProbeCliAlarms : public testing::TestWithParam<const char*> {
  protected:
    QTemporaryDir m_dir;
};

TEST_P(ProbeCliAlarms, TheAlarmFileAndTopicsSayWhatTheJudgeMakesOfTheRecording) {
    const QString average = GetParam();
    const QString config = m_dir.filePath("config");
    ASSERT_TRUE(QDir().mkpath(config + "/probe-console"));
    {
        QFile settings(config + "/probe-console/probe-console.conf");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[alarms]\nlimit=10\nwarning=80\nlower=2\naverage=" + average.toLatin1() +
                       "\n");
    }
    SimProgram sim(m_dir.path(), {"03,ident=FT71W 0303,value=12.5", "04,value=8.5", "05,value=5",
                                  "06,value=ramp:from=0,to=20,period=1s"});
    ASSERT_TRUE(sim.started());
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    const QString record = m_dir.filePath("run.csv");

    QProcess cli;
    SetUpCli(cli, m_dir.path(), sim.link);
    cli.start(PROBE_CLI_EXE,
              {"COMM=1", "poll", "--interval", "40", "--count", "60", "--record", record, "--mqtt",
               QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), "--mqtt-topic", "bench/al",
               "03", "04", "05", "06"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());

    // The recording as it always was: V/m, a row per read.
    const QByteArray recording = FileText(record);
    ASSERT_TRUE(recording.startsWith(kRecordingHeader));
    const std::vector<LevelRead> reads = Reads(recording);
    ASSERT_EQ(reads.size(), 240u);

    // The same judge on the recording's rows makes the alarm file, row for row.
    QStringList problems;
    AlarmJudge judge(ParseAlarmSettings(
        {{"limit", "10"}, {"warning", "80"}, {"lower", "2"}, {"average", average}}, problems));
    QByteArray expected = kAlarmCsvHeader;
    std::map<int, AlarmChange> last;
    QStringList lines;
    int sweepRaised = 0;
    for (const LevelRead& r : reads)
        if (const auto change = judge.judge(r)) {
            expected += AlarmCsvRow(*change);
            last[r.address] = *change;
            if (const QString line = AlarmLine(*change); !line.isEmpty())
                lines << "probe-cli: " + line;
            if (r.address == 6 && IsRaised(change->state) && change->from != change->state)
                ++sweepRaised;
        }
    EXPECT_EQ(FileText(m_dir.filePath("run-alarms.csv")), expected);
    EXPECT_GE(sweepRaised, 2) << "the sweep should raise again and again";

    // The table's states, each told once on its first judgement.
    EXPECT_EQ(last[3].state, AlarmState::Alarm);
    EXPECT_EQ(last[4].state, AlarmState::Warning);
    EXPECT_EQ(last[5].state, AlarmState::Normal);
    EXPECT_TRUE(last[3].first && last[4].first && last[5].first);

    // Standard error tells each raise and clear, in order, and nothing of warnings or the normal.
    EXPECT_EQ(lines.value(0), "probe-cli: 03 alarm raised: 12.5 V/m (limit 10 V/m)");
    QStringList told = err.split('\n');
    told.removeIf(
        [](const QString& l) { return !l.contains(" raised: ") && !l.contains(" cleared, "); });
    EXPECT_EQ(told, lines) << err.toStdString();

    // A listener that comes later hears where every probe stands.
    Subscriber late(broker.port(), "bench/al/+/alarm");
    ASSERT_TRUE(late.subscribed());
    ASSERT_TRUE(late.waitFor([](const std::vector<Received>& got) { return got.size() >= 4; }));
    for (const int a : {3, 4, 5, 6}) {
        const QByteArray topic =
            QStringLiteral("bench/al/%1/alarm").arg(a, 2, 10, QChar('0')).toUtf8();
        const std::vector<QByteArray> payloads = late.payloads(topic);
        ASSERT_EQ(payloads.size(), 1u) << topic.toStdString();
        const QJsonObject m = QJsonDocument::fromJson(payloads[0]).object();
        EXPECT_EQ(m.value("state").toString(), AlarmStateWord(last[a].state))
            << topic.toStdString();
        EXPECT_EQ(float(m.value("value").toDouble()), float(last[a].value));
        EXPECT_EQ(m.value("limit").toDouble(), 10);
        EXPECT_EQ(m.value("lower").toDouble(), 2);
        EXPECT_EQ(m.value("average_s").toDouble(), average.toDouble());
        EXPECT_EQ(m.value("acknowledged").toBool(true), false);
        EXPECT_EQ(m.value("time").toString(), AlarmCsvRow(last[a]).split(',').value(0));
    }
    for (const Received& m : late.messages())
        EXPECT_TRUE(m.retained && m.qos == 1) << m.topic.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachReadingAndAveraged, ProbeCliAlarms, testing::Values("0", "0.5"));

} // namespace
