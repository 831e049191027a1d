// probe-cli poll publishing to a real mosquitto while it polls probe-sim, both programs as
// children: the messages against the replies probe-sim logged and the CSV beside them; a broker
// that is down at the start; a broker stopped and started 20 times while the level frames keep
// the line's pace.
#include "Broker.h"
#include "CliRun.h"
#include "CoreFiles.h"
#include "FileText.h"
#include "QStringPrinting.h"
#include "SimProgram.h"
#include "Subscriber.h"
#include "Waits.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <utility>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// probe-cli as SetUpCli starts it, with the broker's password in its launch environment.
void SetUpCliWithPassword(QProcess& cli, const QString& dir, const QString& port1,
                          const QByteArray& password) {
    SetUpCli(cli, dir, port1);
    QProcessEnvironment env = cli.processEnvironment();
    env.insert("PROBE_CONSOLE_MQTT_PASSWORD", QString::fromLatin1(password));
    cli.setProcessEnvironment(env);
}

const QByteArray kHeader = "time,address,identity,reading,unit,status,frequency_hz,polarisation,"
                           "point,forward_dbm,raw_reading,factor_db\r\n";

QString Url(int port) {
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
}

QString UtcNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// The CSV rows after the header, each split at its commas (no identity here holds one).
std::vector<QStringList> CsvRows(const QByteArray& csv) {
    EXPECT_TRUE(csv.startsWith(kHeader)) << csv.left(80).toStdString();
    std::vector<QStringList> rows;
    for (const QByteArray& line : csv.mid(kHeader.size()).split('\n'))
        if (!line.isEmpty())
            rows.push_back(QString::fromUtf8(line.trimmed()).split(QLatin1Char(',')));
    return rows;
}

// probe-cli running on its own, its standard output and error going to files that the test reads
// while it runs (a pipe nobody empties would stall the poll).
class CliProgram {
  public:
    CliProgram(const QString& dir, const QString& port1, const QStringList& args,
               const QString& name)
        : m_out(dir + "/" + name + ".csv"), m_err(dir + "/" + name + ".err") {
        SetUpCli(m_process, dir, port1);
        m_process.setStandardOutputFile(m_out);
        m_process.setStandardErrorFile(m_err);
        m_process.start(PROBE_CLI_EXE, args);
        started = m_process.waitForStarted(5000);
    }
    ~CliProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // CSV lines so far, the header included; counted as the file grows.
    qsizetype lines() {
        QFile file(m_out);
        if (file.open(QIODevice::ReadOnly) && file.seek(m_counted)) {
            const QByteArray more = file.readAll();
            m_lines += more.count('\n');
            m_counted += more.size();
        }
        return m_lines;
    }
    // Waits until `more` CSV lines have come since the call.
    bool waitForRows(qsizetype more, std::chrono::milliseconds limit = 20s) {
        const qsizetype target = lines() + more;
        return WaitUntil([&] { return lines() >= target; }, limit);
    }
    QByteArray out() const { return FileText(m_out); }
    QByteArray err() const { return FileText(m_err); }

    // SIGTERM, then the exit status (-1 when it did not end by itself within the limit).
    int stop() {
        m_process.terminate();
        return finish();
    }
    int finish(int limitMs = 30000) {
        if (!m_process.waitForFinished(limitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    bool started = false;

  private:
    QString m_out;
    QString m_err;
    QProcess m_process;
    qsizetype m_counted = 0;
    qsizetype m_lines = 0;
};

class ProbeCliMqtt : public testing::Test {
  protected:
    QTemporaryDir m_dir;
};

TEST_F(ProbeCliMqtt, EveryReadReachesTheBrokerAsProbeSimSentItBesideTheCsv) {
    SimProgram sim(m_dir.path(),
                   {"03,ident=FT71W 0303,value=12.5",
                    "05,ident=FT71W 0505,value=ramp:from=-2,to=2,period=1s", "07,fault=silent"});
    ASSERT_TRUE(sim.started());
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "bench/one/#");
    ASSERT_TRUE(subscriber.subscribed());

    const CliRun run = RunCli({"COMM=1", "poll", "--count", "5", "--mqtt", Url(broker.port()),
                               "--mqtt-topic", "bench/one", "03", "05", "07"},
                              m_dir.path(), sim.link);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The broker was there all along: nothing about it to tell.
    EXPECT_EQ(run.err, "probe-cli: no identity from 07; its rows have none\n"
                       "probe-cli: 07 switched off after 4 failed reads in a row\n");
    const std::vector<QStringList> rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), 14u) << run.out.toStdString(); // 07 is not asked in round 5

    // The goodbye came before the exit: every read and "offline" are at the broker already.
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& got) {
        return !got.empty() && got.back().topic == "bench/one/status" &&
               got.back().payload == "offline";
    })) << "no offline status after the run";
    EXPECT_EQ(subscriber.payloads("bench/one/status"),
              (std::vector<QByteArray>{"online", "offline"}));

    for (const int a : {3, 5, 7}) {
        SCOPED_TRACE(testing::Message() << "address " << a);
        const QString two = QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0'));
        const std::vector<QByteArray> messages = subscriber.payloads("bench/one/" + two.toUtf8());
        std::vector<QStringList> csv;
        for (const QStringList& row : rows)
            if (row.value(1) == two)
                csv.push_back(row);
        ASSERT_EQ(messages.size(), csv.size());
        const std::vector<float> sent = sim.levelsSent(a);
        for (std::size_t k = 0; k < messages.size(); ++k) {
            const QJsonObject m = Json(messages[k]);
            // The same read as the CSV row, to the millisecond.
            EXPECT_EQ(m.value("time").toString(), csv[k].value(0));
            EXPECT_EQ(m.value("address").toString(), two);
            EXPECT_EQ(m.value("identity").toString(), csv[k].value(2));
            EXPECT_EQ(m.value("unit").toString(), "V/m");
            EXPECT_EQ(m.value("status").toString(), csv[k].value(5));
            if (a == 7) {
                EXPECT_TRUE(m.value("reading").isNull()) << messages[k].toStdString();
            } else {
                // The very number probe-sim sent.
                ASSERT_EQ(sent.size(), messages.size());
                EXPECT_EQ(float(m.value("reading").toDouble()), sent[k])
                    << messages[k].toStdString();
            }
        }
        if (a == 7) {
            QStringList statuses;
            for (const QByteArray& message : messages)
                statuses << Json(message).value("status").toString();
            EXPECT_EQ(statuses, QStringList({"failed", "failed", "failed", "off"}));
        }
    }
    EXPECT_EQ(Json(subscriber.payloads("bench/one/03").front()).value("identity"), "FT71W 0303");
}

TEST_F(ProbeCliMqtt, TheDefaultTopicIsThisHostsAndARecordingGoesOnBeside) {
    SimProgram sim(m_dir.path(), {"03,value=0.125"});
    ASSERT_TRUE(sim.started());
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "probe-console/#");
    ASSERT_TRUE(subscriber.subscribed());
    const QString record = m_dir.filePath("run.csv");

    const CliRun run = RunCli(
        {"poll", "--mqtt=" + Url(broker.port()), "--count=2", "--record", record, "03", "COMM=1"},
        m_dir.path(), sim.link);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(CsvRows(FileText(record)).size(), 2u);
    const QByteArray topic = "probe-console/" + QSysInfo::machineHostName().toUtf8() + "/03";
    ASSERT_TRUE(subscriber.waitFor([&](const std::vector<Received>& got) {
        return std::count_if(got.begin(), got.end(),
                             [&](const Received& m) { return m.topic == topic; }) == 2;
    })) << "no two messages on "
        << topic.toStdString();
    EXPECT_EQ(Json(subscriber.payloads(topic).back()).value("reading").toDouble(), 0.125);
}

TEST_F(ProbeCliMqtt, BadBrokerOptionsExitTwoBeforeAnyQuery) {
    SimProgram sim(m_dir.path(), {"03,value=1"});
    ASSERT_TRUE(sim.started());
    // CA files that hold no certificate, or are not files at all; none may hold up the start.
    const QString fifo = m_dir.filePath("ca-fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString empty = m_dir.filePath("empty.pem");
    const QString garbage = m_dir.filePath("garbage.pem");
    for (const auto& [path, bytes] :
         {std::pair{empty, QByteArray()}, std::pair{garbage, QByteArray("not a certificate\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const struct {
        QStringList args;
        QByteArray says;
    } cases[] = {
        {{"COMM=1", "poll", "--mqtt", "http://broker", "03"}, "unknown scheme \"http\""},
        {{"COMM=1", "poll", "--mqtt", "mqtt://broker:0", "03"}, "the broker's port \"0\""},
        {{"COMM=1", "poll", "--mqtt", "mqtt://broker", "--mqtt-cafile", "ca.pem", "03"},
         "--mqtt-cafile is for a broker reached through TLS"},
        {{"COMM=1", "poll", "--mqtt", "mqtt://alice%3APw0rd@broker", "03"},
         "must not hold a password"},
        {{"COMM=1", "poll", "--mqtt", "mqtt://a%00b@broker", "03"}, "control character"},
        // Found only when the publisher is made: after the port has opened, before any frame.
        {{"COMM=1", "poll", "--mqtt=mqtts://broker", "--mqtt-cafile=" + m_dir.filePath("none.pem"),
          "03"},
         "cannot read the CA file"},
        {{"COMM=1", "poll", "--mqtt=mqtts://broker", "--mqtt-cafile", fifo, "03"},
         "is not a plain file (a FIFO, a device or a socket)"},
        {{"COMM=1", "poll", "--mqtt=mqtts://broker", "--mqtt-cafile", m_dir.path(), "03"},
         "is a folder"},
        {{"COMM=1", "poll", "--mqtt=mqtts://broker", "--mqtt-cafile", empty, "03"}, "is empty"},
        {{"COMM=1", "poll", "--mqtt=mqtts://broker", "--mqtt-cafile", garbage, "03"},
         "holds no PEM certificate"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.args, m_dir.path(), sim.link);
        EXPECT_EQ(run.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("probe-cli: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Pw0rd")) << "the error repeats the password";
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(sim.received("#03?v*").empty());
    EXPECT_TRUE(sim.received("#03?T*").empty());
}

TEST_F(ProbeCliMqtt, APasswordWithoutAUserIsRefusedAndNeverShown) {
    SimProgram sim(m_dir.path(), {"03,value=1"});
    ASSERT_TRUE(sim.started());
    const QByteArray password = RandomPassword();
    QProcess cli;
    SetUpCliWithPassword(cli, m_dir.path(), sim.link, password);
    cli.start(PROBE_CLI_EXE, {"COMM=1", "poll", "--mqtt", "mqtt://127.0.0.1:1", "03"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    const QByteArray err = cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 2);
    EXPECT_TRUE(err.contains("names no user")) << err.toStdString();
    EXPECT_FALSE(err.contains(password));
    EXPECT_TRUE(sim.received("#03?T*").empty());
}

TEST_F(ProbeCliMqtt, ThePasswordComesFromTheEnvironmentAndIsNeverShown) {
    SimProgram sim(m_dir.path(), {"03,value=7.5"});
    ASSERT_TRUE(sim.started());
    const QByteArray password = RandomPassword();
    const QString passwords = m_dir.filePath("passwords");
    ASSERT_TRUE(MakePasswordFile(passwords, "alice", password));
    Broker broker({passwords, {}, {}});
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "auth/#", "alice", password);
    ASSERT_TRUE(subscriber.subscribed());
    const QString url = QStringLiteral("mqtt://alice@127.0.0.1:%1").arg(broker.port());

    const auto run = [&](const QByteArray& given, const QString& prefix) {
        QProcess cli;
        SetUpCliWithPassword(cli, m_dir.path(), sim.link, given);
        cli.start(PROBE_CLI_EXE,
                  {"COMM=1", "poll", "--count", "3", "--mqtt", url, "--mqtt-topic", prefix, "03"});
        EXPECT_TRUE(cli.waitForFinished(20000));
        return CliRun{cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
    };

    const CliRun good = run(password, "auth/good");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
    EXPECT_TRUE(subscriber.waitFor([](const std::vector<Received>& got) {
        return std::count_if(got.begin(), got.end(),
                             [](const Received& m) { return m.topic == "auth/good/03"; }) == 3;
    }));

    // A wrong password: refused, told once, the poll goes on; neither password is shown.
    const QByteArray wrong = RandomPassword();
    const CliRun refused = run(wrong, "auth/wrong");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "probe-cli: MQTT: the broker at " + url.toUtf8() +
                               " refused the connection (Connection Refused: not authorised): "
                               "check the user name in the URL and PROBE_CONSOLE_MQTT_PASSWORD. "
                               "Polling goes on; the readings are kept for the broker.\n"
                               "probe-cli: the broker " +
                               url.toUtf8() + " was never reached\n");
    EXPECT_EQ(CsvRows(refused.out).size(), 3u);
    for (const CliRun* r : {&good, &refused}) {
        EXPECT_FALSE(r->err.contains(password) || r->out.contains(password));
        EXPECT_FALSE(r->err.contains(wrong) || r->out.contains(wrong));
    }
    EXPECT_TRUE(subscriber.payloads("auth/wrong/03").empty());
}

TEST_F(ProbeCliMqtt, ASignalWhileTheBrokerIsAwayEndsThePollWithoutWaitingForIt) {
    SimProgram sim(m_dir.path(), {"03,value=1"});
    ASSERT_TRUE(sim.started());
    Broker broker; // never started
    CliProgram cli(m_dir.path(), sim.link,
                   {"COMM=1", "poll", "--mqtt", Url(broker.port()), "--mqtt-topic", "away", "03"},
                   "away");
    ASSERT_TRUE(cli.started);
    ASSERT_TRUE(WaitUntil([&] { return cli.err().contains("cannot reach"); }, 10s))
        << cli.err().toStdString();
    // Bounded: the goodbye waits for a broker only while it is connected. A broker asked for
    // and never reached is a poll that did not do its part.
    EXPECT_EQ(cli.stop(), 1) << cli.err().toStdString();
    EXPECT_TRUE(cli.err().endsWith("probe-cli: the broker " + Url(broker.port()).toUtf8() +
                                   " was never reached\n"))
        << cli.err().toStdString();
    EXPECT_EQ(cli.err().count('\n'), 2) << cli.err().toStdString();
}

// `probe-cli poll --mqtt URL NN | head -2`: the library ignores SIGPIPE, so the poll sees the
// reader's going as a write that fails (EPIPE) and ends there, whether or not the broker is
// there; the rows it could not write make the status 1.
TEST_F(ProbeCliMqtt, AStandardOutputWhoseReaderWentAwayEndsThePoll) {
    SimProgram sim(m_dir.path(), {"03,value=1"});
    ASSERT_TRUE(sim.started());
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    QProcess shell;
    SetUpCli(shell, m_dir.path(), sim.link);
    // The shell tells probe-cli's own status after the pipe's end.
    shell.start("/bin/sh", {"-c", "{ \"$@\"; echo \"status $?\" >&2; } | head -2", "sh",
                            PROBE_CLI_EXE, "COMM=1", "poll", "--interval", "50", "--mqtt",
                            Url(broker.port()), "--mqtt-topic", "head", "03"});
    ASSERT_TRUE(shell.waitForFinished(20000)) << "the poll went on after its reader went away";
    EXPECT_EQ(shell.readAllStandardOutput().count('\n'), 2);
    const QByteArray err = shell.readAllStandardError();
    EXPECT_TRUE(err.contains("Broken pipe")) << err.toStdString();
    EXPECT_TRUE(err.endsWith("status 1\n")) << err.toStdString();
}

// Once read, the password is gone from the environment: /proc/<pid>/environ (what a child, a
// core dump or another tool of the same user would see) no longer holds it.
TEST_F(ProbeCliMqtt, ThePasswordLeavesTheEnvironmentOnceRead) {
    SimProgram sim(m_dir.path(), {"03,value=1"});
    ASSERT_TRUE(sim.started());
    const QByteArray password = RandomPassword();
    QProcess cli;
    SetUpCliWithPassword(cli, m_dir.path(), sim.link, password);
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(PROBE_CLI_EXE,
              {"COMM=1", "poll", "--interval", "50", "--mqtt",
               QStringLiteral("mqtt://alice@127.0.0.1:%1").arg(FreeLoopbackPort()), "03"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return sim.received("#03?T*").size() >= 2; }, 20s));
    QFile environ(QStringLiteral("/proc/%1/environ").arg(cli.processId()));
    // Holding a password, the program is not dumpable: only root reads its /proc files.
    if (environ.open(QIODevice::ReadOnly)) {
        const QByteArray seen = environ.readAll();
        EXPECT_TRUE(seen.contains("PROBE_CONSOLE_PORT1=")); // the right process, read whole
        EXPECT_FALSE(seen.contains(password));
    } else {
        EXPECT_NE(::geteuid(), 0u) << "root could not read it";
    }
    cli.terminate();
    EXPECT_TRUE(cli.waitForFinished(10000));
}

// A probe-cli that holds the broker's password leaves no core file when a signal ends it: its
// memory holds the password (the core of one held it). Without a password the same end leaves
// a core, which shows that this machine writes them. The password is never shown.
TEST_F(ProbeCliMqtt, ACoreFileIsWrittenOnlyWhileNoPasswordIsHeld) {
    if (const QString unseen = CoreFilesUnseen(); !unseen.isEmpty())
        GTEST_SKIP() << unseen.toStdString();
    SimProgram sim(m_dir.path(), {"03,value=1"});
    ASSERT_TRUE(sim.started());
    const QByteArray password = RandomPassword();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "with a password" : "without a password");
        QTemporaryDir dir;
        QProcess cli;
        SetUpCliWithPassword(cli, dir.path(), sim.link, held ? password : QByteArray());
        AllowCoreFile(cli);
        cli.setStandardOutputFile(QProcess::nullDevice());
        const std::size_t queries = sim.received("#03?T*").size();
        cli.start(PROBE_CLI_EXE,
                  {"COMM=1", "poll", "--interval", "50", "--mqtt",
                   QStringLiteral("mqtt://alice@127.0.0.1:%1").arg(FreeLoopbackPort()), "03"});
        ASSERT_TRUE(cli.waitForStarted(5000));
        // Polling: the password has been read and handed to the publisher.
        ASSERT_TRUE(WaitUntil([&] { return sim.received("#03?T*").size() >= queries + 2; }, 20s));
        ::kill(pid_t(cli.processId()), SIGABRT);
        ASSERT_TRUE(cli.waitForFinished(30000));
        ASSERT_EQ(cli.exitStatus(), QProcess::CrashExit);
        const QStringList cores = CoreFilesIn(dir.path());
        EXPECT_EQ(cores.size(), held ? 0 : 1);
        for (const QString& core : cores)
            EXPECT_FALSE(HoldsSecret(core, password))
                << "the password is in " << core.toStdString();
    }
}

TEST_F(ProbeCliMqtt, ABrokerDownAtTheStartIsToldOnceAndGetsEveryReadWhenItComes) {
    SimProgram sim(m_dir.path(), {"03,value=ramp:from=0,to=60,period=6s"});
    ASSERT_TRUE(sim.started());
    Broker broker; // its port chosen, not listening yet
    const QString url = Url(broker.port());
    CliProgram cli(m_dir.path(), sim.link,
                   {"COMM=1", "poll", "--interval", "100", "--count", "60", "--mqtt", url,
                    "--mqtt-topic", "late/one", "03"},
                   "late");
    ASSERT_TRUE(cli.started);

    // The publisher tries at once and 1 s later (then 3 s, 7 s after the start): let both fail
    // before the broker comes, then subscribe well before the third.
    ASSERT_TRUE(WaitUntil([&] { return cli.err().contains("cannot reach"); }, 10s))
        << cli.err().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return cli.lines() > 12; }, 10s)); // 1.2 s of rounds and more
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "late/one/#");
    ASSERT_TRUE(subscriber.subscribed());

    ASSERT_EQ(cli.finish(), 0) << cli.err().toStdString();
    EXPECT_EQ(cli.err(), ("probe-cli: MQTT: cannot reach the broker at " + url +
                          " (Connection refused). Polling goes on; the readings are kept for the "
                          "broker.\n"
                          "probe-cli: MQTT: connected to the broker at " +
                          url + " again; publishing goes on.\n")
                             .toUtf8());
    const std::vector<QStringList> rows = CsvRows(cli.out());
    ASSERT_EQ(rows.size(), 60u);
    // Every read kept while the broker was away went to it, in order, before the newer ones.
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& got) {
        return std::count_if(got.begin(), got.end(),
                             [](const Received& m) { return m.topic == "late/one/03"; }) == 60;
    })) << subscriber.payloads("late/one/03").size()
        << " of 60 reads arrived";
    const std::vector<QByteArray> messages = subscriber.payloads("late/one/03");
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(Json(messages[k]).value("time").toString(), rows[k].value(0)) << k;
}

// The level frames received in [from, to] (log milliseconds): the intervals from the first to
// the last of them, and the time they span.
struct FrameSpan {
    double intervals = 0;
    double ms = 0;
    double rate() const { return ms > 0 ? intervals / ms * 1000.0 : 0; } // frames a second
    FrameSpan& operator+=(const FrameSpan& other) {
        intervals += other.intervals;
        ms += other.ms;
        return *this;
    }
};

FrameSpan FramesIn(const std::vector<double>& frames, double from, double to) {
    const auto first = std::lower_bound(frames.begin(), frames.end(), from);
    const auto end = std::upper_bound(frames.begin(), frames.end(), to);
    if (end - first < 2)
        return {};
    return {double(end - first - 1), *(end - 1) - *first};
}

std::vector<double> LevelFrames(const SimProgram& sim, const std::vector<QByteArray>& frames) {
    std::vector<double> at;
    for (const QByteArray& frame : frames) {
        const std::vector<double> some = sim.received(frame);
        at.insert(at.end(), some.begin(), some.end());
    }
    std::sort(at.begin(), at.end());
    return at;
}

// The longest pause between two level frames in [from, to], and how far into it it began.
struct Pause {
    double ms = 0;
    double at = 0;
};

Pause LongestPause(const std::vector<double>& frames, double from, double to) {
    const auto first = std::lower_bound(frames.begin(), frames.end(), from);
    const auto end = std::upper_bound(frames.begin(), frames.end(), to);
    Pause longest;
    for (auto it = first; it + 1 < end; ++it)
        if (it[1] - it[0] > longest.ms)
            longest = {it[1] - it[0], it[0] - from};
    return longest;
}

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

TEST_F(ProbeCliMqtt, TwentyBrokerRestartsLeaveTheLinesPaceAloneAndPublishingResumesEachTime) {
    constexpr int kRestarts = 20;
    // About 0.7 s at the line's pace: enough frames for a rate, and a broker down for that long
    // is back before the publisher's next attempt, 1 s after the loss, so 20 rounds take well
    // under a minute.
    constexpr qsizetype kStretchRows = 60;
    // A rate on a real (simulated) line beside other programs, not a unit-test timing: loose
    // bounds. All the stretches of a kind together at 0.9 of the rate without a broker at least
    // (a steady slowdown); each stretch at 0.6 (a stall of a third of a second at a broker's
    // stop or return). On this shared machine single stretches have read 0.74 from load alone.
    constexpr double kLeastStretchRatio = 0.6;
    constexpr double kLeastOverallRatio = 0.9;
    const std::vector<QByteArray> kLevelFrames = {"#03?T*", "#05?T*", "#06?T*"};

    SimProgram sim(m_dir.path(),
                   {"03,value=ramp:from=0,to=10,period=3s", "05,value=2.5", "06,value=-1"},
                   {"--pace"});
    ASSERT_TRUE(sim.started());

    struct Stretch {
        double from, to; // log milliseconds
    };
    const auto now = [&] { return sim.logMs(std::chrono::steady_clock::now()); };
    // The pace without a broker on the same line, before and after (the machine's load changes).
    std::vector<Stretch> without;
    const auto runWithout = [&] {
        CliProgram cli(m_dir.path(), sim.link, {"COMM=1", "poll", "03", "05", "06"}, "without");
        ASSERT_TRUE(cli.started);
        ASSERT_TRUE(cli.waitForRows(20));
        const double from = now();
        ASSERT_TRUE(cli.waitForRows(4 * kStretchRows));
        without.push_back({from, now()});
        ASSERT_EQ(cli.stop(), 0) << cli.err().toStdString();
    };
    runWithout();
    ASSERT_FALSE(HasFatalFailure());

    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "pace/#");
    ASSERT_TRUE(subscriber.subscribed());
    CliProgram cli(
        m_dir.path(), sim.link,
        {"COMM=1", "poll", "--mqtt", Url(broker.port()), "--mqtt-topic", "pace", "03", "05", "06"},
        "with");
    ASSERT_TRUE(cli.started);

    // A read that ended at or after `since` (UTC text) has come.
    std::size_t looked = 0;
    const auto freshSince = [&](const QString& since) {
        return subscriber.waitFor(
            [&](const std::vector<Received>& got) {
                for (; looked < got.size(); ++looked) {
                    const QJsonObject m = Json(got[looked].payload);
                    if (m.contains("time") && m.value("time").toString() >= since)
                        return true;
                }
                return false;
            },
            20s);
    };
    ASSERT_TRUE(freshSince(UtcNow())) << "nothing published at the start";

    std::vector<Stretch> up, down;
    double upFrom = now();
    const auto started = std::chrono::steady_clock::now();
    for (int round = 1; round <= kRestarts; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_TRUE(cli.waitForRows(kStretchRows));
        up.push_back({upFrom, now()});
        // A crash one time, an orderly stop the next.
        if (round % 2)
            broker.kill();
        else
            broker.terminate();
        const double downFrom = now();
        ASSERT_TRUE(cli.waitForRows(kStretchRows));
        down.push_back({downFrom, now()});
        const QString back = UtcNow();
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        upFrom = now();
        ASSERT_TRUE(freshSince(back)) << "no read made after the broker came back has arrived";
    }
    ASSERT_TRUE(cli.waitForRows(kStretchRows));
    up.push_back({upFrom, now()});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(cli.stop(), 0) << cli.err().toStdString();
    // The orderly end: "offline" after the last reading.
    EXPECT_TRUE(subscriber.waitFor([](const std::vector<Received>& got) {
        return !got.empty() && got.back().topic == "pace/status" && got.back().payload == "offline";
    })) << "no offline status after SIGTERM";
    runWithout();
    ASSERT_FALSE(HasFatalFailure());

    const QByteArray err = cli.err();
    EXPECT_EQ(err.count("lost the connection"), kRestarts) << err.toStdString();
    EXPECT_EQ(err.count("again; publishing goes on"), kRestarts) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 2 * kRestarts) << err.toStdString();
    for (const QStringList& row : CsvRows(cli.out()))
        ASSERT_EQ(row.value(5), "good") << row.join(',').toStdString();

    const std::vector<double> frames = LevelFrames(sim, kLevelFrames);
    const double before = FramesIn(frames, without[0].from, without[0].to).rate();
    const double after = FramesIn(frames, without[1].from, without[1].to).rate();
    ASSERT_GT(before, 0);
    ASSERT_GT(after, 0);
    const double withoutRate = (before + after) / 2;
    struct Judged {
        std::vector<double> ratios; // each stretch's rate as x the rate without a broker
        double overall = 0;         // all of them together
        Spread spread{};
    };
    const auto judge = [&](const std::vector<Stretch>& stretches) {
        Judged j;
        FrameSpan all;
        for (const Stretch& s : stretches) {
            const FrameSpan span = FramesIn(frames, s.from, s.to);
            j.ratios.push_back(span.rate() / withoutRate);
            all += span;
        }
        j.overall = all.rate() / withoutRate;
        j.spread = SpreadOf(j.ratios);
        return j;
    };
    const Judged u = judge(up), d = judge(down);
    const auto longest = [&](const std::vector<Stretch>& stretches) {
        double ms = 0;
        for (const Stretch& s : stretches)
            ms = std::max(ms, LongestPause(frames, s.from, s.to).ms);
        return ms;
    };
    std::cout << "[ figures  ] level frames/s without --mqtt " << before << " before, " << after
              << " after; with it, as x that: broker up " << u.overall
              << " overall, per stretch min " << u.spread.min << " median " << u.spread.median
              << " max " << u.spread.max << " (" << up.size() << " stretches); broker down "
              << d.overall << " overall, per stretch min " << d.spread.min << " median "
              << d.spread.median << " max " << d.spread.max << " (" << down.size()
              << " stretches); longest pause between frames " << longest(without) << " ms without, "
              << longest(up) << " ms broker up, " << longest(down) << " ms broker down; "
              << kRestarts << " restarts in " << seconds << " s\n";
    RecordProperty("frames_per_s_without", QString::number(withoutRate).toStdString());
    RecordProperty("ratio_up_overall", QString::number(u.overall).toStdString());
    RecordProperty("ratio_down_overall", QString::number(d.overall).toStdString());
    EXPECT_GE(u.overall, kLeastOverallRatio);
    EXPECT_GE(d.overall, kLeastOverallRatio);
    const auto judgeEach = [&](const char* kind, const std::vector<Stretch>& stretches,
                               const Judged& j) {
        for (std::size_t k = 0; k < stretches.size(); ++k) {
            const Pause p = LongestPause(frames, stretches[k].from, stretches[k].to);
            EXPECT_GE(j.ratios[k], kLeastStretchRatio)
                << kind << " stretch " << k + 1 << " of " << stretches.size() << ", "
                << stretches[k].to - stretches[k].from << " ms: longest pause " << p.ms << " ms, "
                << p.at << " ms into it";
        }
    };
    judgeEach("broker-up", up, u);
    judgeEach("broker-down", down, d);
}

} // namespace
