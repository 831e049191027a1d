// probe-scale: many benches publishing to one broker, measured on this machine. Each bench is a
// probe-sim bus of paced probes polled by its own `probe-cli poll --mqtt`; one mosquitto takes
// them all and one subscriber reads everything. Prints messages a second sent and delivered,
// the loss, the latency from probe-sim's reply to the subscriber, and the CPU of the broker and
// of the benches. Then two figures of the broker alone: the rate it carries at its limit on this
// machine (a flood of readings from a few clients at once), and the memory a lab's worth of
// retained readings takes. `make scale` runs it; ctest never does. It prints figures and never
// fails on them: the exit status says only whether it ran.
#include "Broker.h"
#include "FloodLoad.h"
#include "ProcessCpu.h"
#include "RetainedLoad.h"
#include "ScaleSubscriber.h"
#include "SimLogReader.h"
#include "Stats.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

using namespace probe::scale;
using probe::bench::Series;
using probe::test::FreeLoopbackPort;
using probe::test::ListeningOnLoopback;
using probe::test::WaitUntil;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

// One poll on the line: "#NN?T*" out, "T" and four bytes back, 11 bytes at 960 bytes a second.
constexpr double kLineLimit = 960.0 / 11.0;
// The rest of a level reply after its first byte, as the log times it: four byte times.
constexpr double kReplyTailMs = 4 * 10.0 / 9.6;

struct Options {
    int seconds = 60;
    int benches = 20;
    int probes = 5;
    int flood = 200000;   // readings in the flood
    int retained = 42000; // 1,000 benches of 42 probes
    QString markdown;
    QString keep;
};

void Say(const QString& text) {
    std::fprintf(stderr, "probe-scale: %s\n", qPrintable(text));
}

int Usage() {
    std::fprintf(stderr, "usage: probe-scale [--seconds N] [--benches N] [--probes N] "
                         "[--flood N] [--retained N] [--markdown FILE] [--keep DIR]\n");
    return 2;
}

bool ReadOptions(const QStringList& args, Options& o) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = args.value(i + 1);
        bool ok = true;
        if (a == QLatin1String("--seconds"))
            o.seconds = value.toInt(&ok);
        else if (a == QLatin1String("--benches"))
            o.benches = value.toInt(&ok);
        else if (a == QLatin1String("--probes"))
            o.probes = value.toInt(&ok);
        else if (a == QLatin1String("--flood"))
            o.flood = value.toInt(&ok);
        else if (a == QLatin1String("--retained"))
            o.retained = value.toInt(&ok);
        else if (a == QLatin1String("--markdown"))
            o.markdown = value;
        else if (a == QLatin1String("--keep"))
            o.keep = value;
        else
            return false;
        ++i;
        if (!ok || value.isEmpty())
            return false;
    }
    return o.seconds > 0 && o.benches > 0 && o.benches <= 99 && o.probes > 0 && o.probes <= 99 &&
           o.flood >= 0 && o.retained >= 0;
}

// Children die with this program, should it die before it could stop them.
void DieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

std::unique_ptr<QProcess> Start(const QString& program, const QStringList& args, const QString& dir,
                                const QString& out, const QString& err) {
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier(DieWithParent);
    process->setWorkingDirectory(dir);
    process->setStandardOutputFile(out);
    process->setStandardErrorFile(err);
    process->start(program, args);
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

void Stop(QProcess& process, int limitMs = 10000) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

struct Bench {
    QString dir;
    std::unique_ptr<QProcess> sim;
    std::unique_ptr<QProcess> cli;
};

double Seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

double SteadySeconds(Steady::time_point t) {
    return Seconds(t.time_since_epoch());
}

QString Fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// Counts of CPU seconds at the start and the end of the measured window.
struct CpuMark {
    double broker = 0;
    std::vector<double> sims;
    std::vector<double> clis;
    double self = 0;
    MachineCpu machine;
};

CpuMark MarkCpu(const QProcess& broker, const std::vector<Bench>& benches) {
    CpuMark m;
    m.broker = ProcessCpuSeconds(broker.processId());
    for (const Bench& b : benches) {
        m.sims.push_back(ProcessCpuSeconds(b.sim->processId()));
        m.clis.push_back(ProcessCpuSeconds(b.cli->processId()));
    }
    m.self = ProcessCpuSeconds(::getpid());
    m.machine = ReadMachineCpu();
    return m;
}

// "2.0.11", from the broker's own help text ("mosquitto version 2.0.11").
QString BrokerVersion() {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(MOSQUITTO_BROKER_EXE), {QStringLiteral("-h")});
    process.waitForFinished(5000);
    const QString first = QString::fromUtf8(process.readAll()).section(QLatin1Char('\n'), 0, 0);
    return first.section(QLatin1Char(' '), -1);
}

double Sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!ReadOptions(app.arguments().mid(1), o))
        return Usage();
    std::signal(SIGPIPE, SIG_IGN);

    QTemporaryDir temporary;
    const QString root = o.keep.isEmpty() ? temporary.path() : QDir(o.keep).absolutePath();
    if (!QDir().mkpath(root)) {
        Say(QStringLiteral("cannot make %1").arg(root));
        return 1;
    }

    // The broker: stock settings but for the loopback listener, no persistence, and a queue per
    // client large enough that a subscriber that falls behind for a moment loses nothing.
    const int port = FreeLoopbackPort();
    const QString config = root + "/mosquitto.conf";
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray text = "listener " + QByteArray::number(port) +
                          " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                          "max_queued_messages 100000\nlog_dest stderr\nlog_type error\n"
                          "log_type warning\nlog_type notice\n";
        // Started as root, mosquitto would change to its own user, who cannot read our folder.
        if (const passwd* user = ::getpwuid(::geteuid()))
            text += QByteArray("user ") + user->pw_name + '\n';
        file.write(text);
    }
    auto broker = Start(QStringLiteral(MOSQUITTO_BROKER_EXE), {"-c", config}, root,
                        root + "/mosquitto.out", root + "/mosquitto.err");
    if (!broker || !WaitUntil([&] { return ListeningOnLoopback(port); }, 10s)) {
        Say(QStringLiteral("mosquitto did not start; see %1/mosquitto.err").arg(root));
        return 1;
    }
    ScaleSubscriber subscriber(port, "scale/bench");
    if (!subscriber.subscribed(10s)) {
        Say(QStringLiteral("the subscriber did not subscribe"));
        return 1;
    }

    Say(QStringLiteral("%1 benches of %2 paced probes, one broker on port %3, in %4")
            .arg(o.benches)
            .arg(o.probes)
            .arg(port)
            .arg(root));
    std::vector<Bench> benches(std::size_t(o.benches));
    for (int b = 0; b < o.benches; ++b) {
        Bench& bench = benches[std::size_t(b)];
        const QString name = QStringLiteral("bench%1").arg(b + 1, 2, 10, QLatin1Char('0'));
        bench.dir = root + "/" + name;
        QDir().mkpath(bench.dir);
        QStringList simArgs{"--pace", "--link", bench.dir + "/bus", "--log",
                            bench.dir + "/sim.log"};
        for (int p = 1; p <= o.probes; ++p)
            simArgs << "--probe"
                    << QStringLiteral("%1,ident=FT71W %2%1,value=ramp:from=%3,to=%4,period=%5s")
                           .arg(p, 2, 10, QLatin1Char('0'))
                           .arg(b + 1, 2, 10, QLatin1Char('0'))
                           .arg(p * 10)
                           .arg(p * 10 + 5)
                           .arg(3 + p);
        bench.sim = Start(QStringLiteral(PROBE_SIM_EXE), simArgs, bench.dir, bench.dir + "/sim.out",
                          bench.dir + "/sim.err");
        if (!bench.sim ||
            !WaitUntil([&] { return QFileInfo(bench.dir + "/bus").isSymLink(); }, 10s)) {
            Say(QStringLiteral("probe-sim of %1 did not start").arg(name));
            return 1;
        }
    }
    for (int b = 0; b < o.benches; ++b) {
        Bench& bench = benches[std::size_t(b)];
        QStringList cliArgs{
            "COMM=1",       "poll",
            "--mqtt",       QStringLiteral("mqtt://127.0.0.1:%1").arg(port),
            "--mqtt-topic", QStringLiteral("scale/bench%1").arg(b + 1, 2, 10, QLatin1Char('0')),
            "--record",     bench.dir + "/bench.csv"};
        for (int p = 1; p <= o.probes; ++p)
            cliArgs << QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PROBE_CONSOLE_PORT1", bench.dir + "/bus");
        env.remove("PROBE_CONSOLE_MQTT_PASSWORD"); // the broker here takes anyone
        auto cli = std::make_unique<QProcess>();
        cli->setChildProcessModifier(DieWithParent);
        cli->setProcessEnvironment(env);
        cli->setWorkingDirectory(bench.dir);
        cli->setStandardOutputFile(QProcess::nullDevice());
        cli->setStandardErrorFile(bench.dir + "/cli.err");
        cli->start(QStringLiteral(PROBE_CLI_EXE), cliArgs);
        if (!cli->waitForStarted(10000)) {
            Say(QStringLiteral("probe-cli of bench %1 did not start").arg(b + 1));
            return 1;
        }
        bench.cli = std::move(cli);
    }

    // Warm-up: every bench publishing.
    const bool allPublishing = WaitUntil(
        [&] {
            std::vector<bool> seen(std::size_t(o.benches + 1));
            for (const Delivery& d : subscriber.deliveries())
                if (d.bench >= 1 && d.bench <= o.benches)
                    seen[std::size_t(d.bench)] = true;
            return std::count(seen.begin() + 1, seen.end(), true) == o.benches;
        },
        30s);
    if (!allPublishing) {
        Say(QStringLiteral("not every bench is publishing after 30 s"));
        return 1;
    }
    std::this_thread::sleep_for(2s); // past the first rounds

    Say(QStringLiteral("measuring for %1 s").arg(o.seconds));
    const Steady::time_point windowStart = Steady::now();
    const CpuMark cpuStart = MarkCpu(*broker, benches);
    for (int s = 1; s <= o.seconds; ++s) {
        std::this_thread::sleep_until(windowStart + std::chrono::seconds(s));
        if (s % 10 == 0 || s == o.seconds)
            Say(QStringLiteral("%1 s, %2 readings delivered").arg(s).arg(subscriber.count()));
    }
    const Steady::time_point windowEnd = Steady::now();
    const CpuMark cpuEnd = MarkCpu(*broker, benches);
    const long brokerRssRun = ProcessRssKib(broker->processId());

    // The end: each probe-cli says goodbye (its queue flushed); then the line goes quiet.
    for (Bench& bench : benches)
        bench.cli->terminate();
    int cleanEnds = 0;
    for (Bench& bench : benches) {
        if (bench.cli->waitForFinished(15000) && bench.cli->exitStatus() == QProcess::NormalExit &&
            bench.cli->exitCode() == 0)
            ++cleanEnds;
        Stop(*bench.cli);
    }
    std::size_t lastCount = subscriber.count();
    WaitUntil(
        [&] {
            std::this_thread::sleep_for(500ms);
            const std::size_t now = subscriber.count();
            const bool quiet = now == lastCount;
            lastCount = now;
            return quiet;
        },
        20s);
    for (Bench& bench : benches)
        Stop(*bench.sim);

    // A lab's retained readings: what they cost the broker in memory.
    long rssBeforeRetained = ProcessRssKib(broker->processId());
    int retainedAcked = 0;
    long rssAfterRetained = rssBeforeRetained;
    double retainedSeconds = 0;
    if (o.retained > 0) {
        Say(QStringLiteral("%1 retained readings to the broker").arg(o.retained));
        const auto t = Steady::now();
        retainedAcked = PublishRetained(port, o.retained, 42, 120s);
        retainedSeconds = Seconds(Steady::now() - t);
        rssAfterRetained = ProcessRssKib(broker->processId());
    }
    // The broker at its limit: a few clients flood it while one subscriber takes everything.
    constexpr int kFloodClients = 4;
    constexpr long long kFloodBacklog = 500; // published and not yet at the subscriber
    FloodResult flood;
    double floodBrokerCpu = 0, floodDeliveredSeconds = 0;
    std::size_t floodDelivered = 0;
    if (o.flood > 0) {
        Say(QStringLiteral("a flood of %1 readings from %2 clients")
                .arg(o.flood)
                .arg(kFloodClients));
        ScaleSubscriber floodSubscriber(port, "flood/bench");
        if (!floodSubscriber.subscribed(10s)) {
            Say(QStringLiteral("the flood's subscriber did not subscribe"));
            return 1;
        }
        const double cpuBefore = ProcessCpuSeconds(broker->processId());
        const Steady::time_point floodStart = Steady::now();
        flood = Flood(
            port, kFloodClients, o.flood / kFloodClients, kFloodBacklog,
            [&] { return (long long)floodSubscriber.count(); }, 120s);
        std::size_t seen = floodSubscriber.count();
        WaitUntil(
            [&] {
                std::this_thread::sleep_for(500ms);
                const std::size_t now = floodSubscriber.count();
                const bool quiet = now == seen;
                seen = now;
                return quiet;
            },
            60s);
        floodBrokerCpu = ProcessCpuSeconds(broker->processId()) - cpuBefore;
        const std::vector<Delivery> got = floodSubscriber.deliveries();
        floodDelivered = got.size();
        if (!got.empty())
            floodDeliveredSeconds = Seconds(got.back().at - floodStart);
    }

    Stop(*broker);
    // The broker says when it drops messages for a client whose queue is full, once a spell.
    QStringList dropping;
    {
        QFile log(root + "/mosquitto.err");
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (const qsizetype at = line.indexOf("being dropped for client "); at >= 0)
                    dropping << QString::fromUtf8(line.mid(at + 25)).remove(QLatin1Char('.'));
    }

    // The figures.
    const double window = Seconds(windowEnd - windowStart);
    const std::vector<Delivery> deliveries = subscriber.deliveries();
    std::map<std::pair<int, int>, std::vector<const Delivery*>> byProbe;
    for (const Delivery& d : deliveries)
        byProbe[{d.bench, d.address}].push_back(&d);
    Series latencyMs;
    Series publishingMs;
    Series benchRates;
    long long sentInWindow = 0, deliveredInWindow = 0, mismatched = 0;
    for (int b = 1; b <= o.benches; ++b) {
        SimLog log;
        QString error;
        if (!ReadSimLog(benches[std::size_t(b - 1)].dir + "/sim.log", log, error)) {
            Say(error);
            return 1;
        }
        std::map<int, std::size_t> nth;
        long long benchSent = 0;
        for (const LevelReply& r : log.replies) {
            const std::size_t k = nth[r.address]++;
            const double at = log.originSteadySeconds + r.ms / 1000.0;
            if (at < SteadySeconds(windowStart) || at > SteadySeconds(windowEnd))
                continue;
            ++sentInWindow;
            ++benchSent;
            const auto& mine = byProbe[{b, r.address}];
            if (k >= mine.size())
                continue;
            if (float(mine[k]->reading) != r.value) {
                ++mismatched;
                continue;
            }
            ++deliveredInWindow;
            latencyMs.add((SteadySeconds(mine[k]->at) - at) * 1000.0);
            publishingMs.add(mine[k]->publishingMs);
        }
        benchRates.add(double(benchSent) / window);
    }
    long long receivedInWindow = 0;
    for (const Delivery& d : deliveries)
        receivedInWindow += d.at >= windowStart && d.at <= windowEnd ? 1 : 0;

    const double brokerCpu = cpuEnd.broker - cpuStart.broker;
    const double simCpu = Sum(cpuEnd.sims) - Sum(cpuStart.sims);
    const double cliCpu = Sum(cpuEnd.clis) - Sum(cpuStart.clis);
    const double selfCpu = cpuEnd.self - cpuStart.self;
    const double machineBusy = cpuEnd.machine.busySeconds - cpuStart.machine.busySeconds;
    const double machineTotal = cpuEnd.machine.totalSeconds - cpuStart.machine.totalSeconds;
    const double others = machineBusy - brokerCpu - simCpu - cliCpu - selfCpu;
    const double perMessageUs = brokerCpu / double(std::max(1LL, sentInWindow)) * 1e6;
    const long retainedBytes =
        retainedAcked > 0 ? long((rssAfterRetained - rssBeforeRetained) * 1024.0 / retainedAcked)
                          : 0;

    QString cpuModel;
    {
        QFile info(QStringLiteral("/proc/cpuinfo"));
        if (info.open(QIODevice::ReadOnly))
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.startsWith("model name")) {
                    cpuModel = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                    break;
                }
    }
    QStringList md;
    md << QStringLiteral("Measured %1 on %2 cores, %3, %4 %5; mosquitto %6.")
              .arg(QDateTime::currentDateTimeUtc().toString(
                  QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))
              .arg(std::thread::hardware_concurrency())
              .arg(cpuModel, QSysInfo::kernelType(), QSysInfo::kernelVersion())
              .arg(BrokerVersion())
       << ""
       << QStringLiteral("%1 benches x %2 paced probes (probe-sim at 9600 baud, instant replies), "
                         "each polled by `probe-cli poll --mqtt`; one mosquitto; one subscriber "
                         "to everything at QoS 1; %3 s measured after every bench was publishing.")
              .arg(o.benches)
              .arg(o.probes)
              .arg(Fixed(window, 1))
       << ""
       << "| figure | measured |"
       << "|---|---|"
       << QStringLiteral("| readings sent (probe-sim's level replies) | %1 msg/s (%2 in all) |")
              .arg(Fixed(double(sentInWindow) / window, 1))
              .arg(sentInWindow)
       << QStringLiteral("| per bench | %1 msg/s median [%2-%3]; the line's limit %4 |")
              .arg(Fixed(benchRates.median(), 1), Fixed(benchRates.min(), 1),
                   Fixed(benchRates.max(), 1), Fixed(kLineLimit, 1))
       << QStringLiteral("| delivered to the subscriber | %1 msg/s (%2 of them) |")
              .arg(Fixed(double(deliveredInWindow) / window, 1))
              .arg(deliveredInWindow)
       << QStringLiteral("| loss at QoS 1 | %1 (%2 not delivered, %3 delivered with another "
                         "value) |")
              .arg(sentInWindow - deliveredInWindow)
              .arg(sentInWindow - deliveredInWindow - mismatched)
              .arg(mismatched)
       << QStringLiteral("| latency, probe-sim's reply to the subscriber | p50 %1 ms, p90 %2 "
                         "ms, p99 %3 ms, max %4 ms |")
              .arg(Fixed(latencyMs.median(), 1), Fixed(latencyMs.quantile(0.9), 1),
                   Fixed(latencyMs.quantile(0.99), 1), Fixed(latencyMs.max(), 1))
       << QStringLiteral("| of which publishing: probe-cli's read end to the subscriber (wall "
                         "clock, to the ms) | p50 %1 ms, p90 %2 ms, p99 %3 ms |")
              .arg(Fixed(publishingMs.median(), 0), Fixed(publishingMs.quantile(0.9), 0),
                   Fixed(publishingMs.quantile(0.99), 0))
       << QStringLiteral("| broker CPU | %1 % of a core; %2 us per reading (in and out) |")
              .arg(Fixed(brokerCpu / window * 100, 1), Fixed(perMessageUs, 1))
       << QStringLiteral("| benches' CPU | probe-cli %1 % of a core in all (%2 % each); "
                         "probe-sim %3 % in all (%4 % each) |")
              .arg(Fixed(cliCpu / window * 100, 1), Fixed(cliCpu / window * 100 / o.benches, 2),
                   Fixed(simCpu / window * 100, 1), Fixed(simCpu / window * 100 / o.benches, 2))
       << QStringLiteral("| subscriber (this program) | %1 % of a core |")
              .arg(Fixed(selfCpu / window * 100, 1))
       << QStringLiteral("| the machine | %1 % of its %2 cores busy; other programs %3 % of a "
                         "core |")
              .arg(Fixed(machineBusy / machineTotal * 100, 0))
              .arg(std::thread::hardware_concurrency())
              .arg(Fixed(std::max(0.0, others) / window * 100, 0))
       << QStringLiteral("| broker memory | %1 MiB resident during the run |")
              .arg(Fixed(brokerRssRun / 1024.0, 1));
    if (o.flood > 0)
        md << QStringLiteral("| the broker at its limit: %1 readings from %2 clients at once, "
                             "QoS 1, retained, at most %3 ahead of the subscriber | %4 "
                             "acknowledged, %5 delivered in %6 s: %7 msg/s in and out; broker "
                             "CPU %8 us per reading |")
                  .arg(o.flood)
                  .arg(kFloodClients)
                  .arg(kFloodBacklog)
                  .arg(flood.acknowledged)
                  .arg(floodDelivered)
                  .arg(Fixed(floodDeliveredSeconds, 1))
                  .arg(Fixed(double(floodDelivered) / std::max(1e-9, floodDeliveredSeconds), 0))
                  .arg(Fixed(
                      floodBrokerCpu / double(std::max<std::size_t>(1, floodDelivered)) * 1e6, 1));
    if (o.retained > 0)
        md << QStringLiteral("| %1 retained readings (1,000 benches x 42) | %2 acknowledged in "
                             "%3 s; resident %4 -> %5 MiB, about %6 bytes each |")
                  .arg(o.retained)
                  .arg(retainedAcked)
                  .arg(Fixed(retainedSeconds, 1), Fixed(rssBeforeRetained / 1024.0, 1),
                       Fixed(rssAfterRetained / 1024.0, 1))
                  .arg(retainedBytes);
    md << QStringLiteral("| the broker's word on dropped messages | %1 |")
              .arg(dropping.isEmpty() ? QStringLiteral("none")
                                      : QStringLiteral("\"Outgoing messages are being dropped\" "
                                                       "for %1")
                                            .arg(dropping.join(QStringLiteral(", "))));
    md << ""
       << QStringLiteral("The latency counts from the first byte of probe-sim's reply; %1 ms of "
                         "it is the line carrying the other four bytes. %2 of %3 probe-cli "
                         "ended cleanly on SIGTERM.")
              .arg(Fixed(kReplyTailMs, 1))
              .arg(cleanEnds)
              .arg(o.benches);
    const QString text = md.join(QLatin1Char('\n')) + QLatin1Char('\n');
    std::fputs(qPrintable(text), stdout);
    if (!o.markdown.isEmpty()) {
        QFile file(o.markdown);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
            Say(QStringLiteral("cannot write %1").arg(o.markdown));
            return 1;
        }
    }
    return 0;
}
