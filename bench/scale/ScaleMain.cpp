// probe-scale: many benches publishing to one broker, measured on this machine. Each bench is a
// probe-sim bus of paced probes polled by its own `probe-cli poll --mqtt`; one mosquitto takes
// them all and one subscriber reads everything. Prints messages a second sent and delivered,
// the loss, the latency from probe-sim's reply to the subscriber, and the CPU of the broker and
// of the benches. Then two figures of the broker alone: the rate it carries at its limit on this
// machine (a flood of readings from a few clients at once), and the memory a lab's worth of
// retained readings takes. `make scale` runs it; ctest never does. It prints figures and never
// fails on them: the exit status says only whether it ran. main() runs it in four phases: start,
// measure, the broker alone, report.
#include "Broker.h"
#include "FloodLoad.h"
#include "ProcessUse.h"
#include "RetainedLoad.h"
#include "ScaleSubscriber.h"
#include "Stats.h"
#include "Waits.h"
#include "WireLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

using namespace probe::scale;
using probe::bench::Series;
using probe::test::Broker;
using probe::test::MachineCpu;
using probe::test::ProcessCpuSeconds;
using probe::test::ProcessRssKib;
using probe::test::WaitUntil;
using probe::test::WaitUntilSteady;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

// One poll on the line: "#NN?T*" out, "T" and four bytes back, 11 bytes at 960 bytes a second.
constexpr double kLineLimit = 960.0 / 11.0;
// The rest of a level reply after its first byte, as the log times it: four byte times.
constexpr double kReplyTailMs = 4 * 10.0 / 9.6;

// The defaults of a run. 20 benches of 5 probes are 100 probes on 20 lines; a --flood or
// --retained of 0 leaves that measurement out.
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

// Returns the exit status for a bad command line, for main() to pass on: 2, against 1 for a run
// that failed.
int Usage() {
    std::fprintf(stderr, "usage: probe-scale [--seconds N] [--benches N] [--probes N] "
                         "[--flood N] [--retained N] [--markdown FILE] [--keep DIR]\n");
    return 2;
}

// Reads pairs of an option and its value into o. False means a wrong command line, and o may then
// be partly filled.
bool ReadOptions(const QStringList& args, Options& o) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Past the end value() gives an empty string, so a last option without its value is
        // refused below.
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
    // Benches and probes stop at 99 because their names and addresses are written with two digits.
    return o.seconds > 0 && o.benches > 0 && o.benches <= 99 && o.probes > 0 && o.probes <= 99 &&
           o.flood >= 0 && o.retained >= 0;
}

// Children die with this program, should it die before it could stop them.
void DieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Starts a child whose output goes to files, so no pipe can fill up and stall it while this
// program sleeps. Returns null when it has not started within 10 s; otherwise the caller owns the
// process, and destroying the QProcess kills it.
std::unique_ptr<QProcess>
StartProgram(const QString& program, const QStringList& args, const QString& dir,
             const QString& out, const QString& err,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    auto process = std::make_unique<QProcess>();
    // Runs in the child between fork and exec; the death signal stays set across the exec.
    process->setChildProcessModifier(DieWithParent);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(dir);
    process->setStandardOutputFile(out);
    process->setStandardErrorFile(err);
    process->start(program, args);
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

// SIGTERM first, so that the program can finish its work, and a kill once limitMs has passed. Does
// nothing for a process that has ended.
void StopProgram(QProcess& process, int limitMs = 10000) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// One bench: its folder, with the link to the simulated line and the logs, and the two programs
// that run in it. cli is declared last and so destroyed first, while the simulator it polls still
// runs.
struct Bench {
    QString dir;
    std::unique_ptr<QProcess> sim;
    std::unique_ptr<QProcess> cli;
};

// What the run sets up and every phase works on.
struct Rig {
    QString root; // every bench's folder, the broker's log at the end
    std::unique_ptr<Broker> broker;
    std::unique_ptr<ScaleSubscriber> subscriber;
    std::vector<Bench> benches;
};

double Seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The steady clock is the machine's monotonic clock, the same for all its processes, so these
// seconds can be set against the times in probe-sim's log.
double SteadySeconds(Steady::time_point t) {
    return Seconds(t.time_since_epoch());
}

QString Fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

pid_t Pid(const QProcess& process) {
    return static_cast<pid_t>(process.processId());
}

// Counts of CPU seconds at the start and the end of the measured window.
struct CpuMark {
    double broker = 0;
    std::vector<double> sims;
    std::vector<double> clis;
    double self = 0;
    MachineCpu machine;
};

// Reads the counters one after another and in the same order at both marks, so each difference
// spans about the same length. Entry i of sims and clis belongs to bench i.
CpuMark MarkCpu(const Rig& rig) {
    CpuMark m;
    m.broker = ProcessCpuSeconds(pid_t(rig.broker->processId()));
    for (const Bench& b : rig.benches) {
        m.sims.push_back(ProcessCpuSeconds(Pid(*b.sim)));
        m.clis.push_back(ProcessCpuSeconds(Pid(*b.cli)));
    }
    m.self = ProcessCpuSeconds(::getpid());
    m.machine = probe::test::ReadMachineCpu();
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

// Takes the index from 0 and names from 1: index 0 is bench01. Deliveries number their benches
// from 1 as well.
QString BenchName(int b) {
    return QStringLiteral("bench%1").arg(b + 1, 2, 10, QLatin1Char('0'));
}

// Phase 1, start: the broker (stock settings but for the loopback listener, no persistence, and
// a queue per client large enough that a subscriber that falls behind for a moment loses
// nothing), the subscriber, every bench's probe-sim and probe-cli, until every bench publishes.
bool Start(const Options& o, Rig& rig) {
    Broker::Setup setup;
    setup.extraConfig = {QStringLiteral("max_queued_messages 100000"),
                         QStringLiteral("log_type notice")};
    rig.broker = std::make_unique<Broker>(setup);
    if (!rig.broker->start()) {
        Say(QStringLiteral("mosquitto did not start: %1").arg(rig.broker->log()));
        return false;
    }
    const int port = rig.broker->port();
    // Subscribed before any bench starts: CountReadings() pairs the nth reply in a probe's log
    // with its nth delivery, so the subscriber has to get every reading from the first on.
    rig.subscriber = std::make_unique<ScaleSubscriber>(port, "scale/bench");
    if (!rig.subscriber->subscribed(10s)) {
        Say(QStringLiteral("the subscriber did not subscribe"));
        return false;
    }

    Say(QStringLiteral("%1 benches of %2 paced probes, one broker on port %3, in %4")
            .arg(o.benches)
            .arg(o.probes)
            .arg(port)
            .arg(rig.root));
    rig.benches.resize(std::size_t(o.benches));
    for (int b = 0; b < o.benches; ++b) {
        Bench& bench = rig.benches[std::size_t(b)];
        bench.dir = rig.root + "/" + BenchName(b);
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
        bench.sim = StartProgram(QStringLiteral(PROBE_SIM_EXE), simArgs, bench.dir,
                                 bench.dir + "/sim.out", bench.dir + "/sim.err");
        // The link is what probe-cli gets as its port, so its appearance is the sign that the
        // simulated line is there.
        if (!bench.sim ||
            !WaitUntil([&] { return QFileInfo(bench.dir + "/bus").isSymLink(); }, 10s)) {
            Say(QStringLiteral("probe-sim of %1 did not start").arg(BenchName(b)));
            return false;
        }
    }
    // A second loop, so that all the simulators are up before the first probe-cli polls.
    for (int b = 0; b < o.benches; ++b) {
        Bench& bench = rig.benches[std::size_t(b)];
        QStringList cliArgs{"COMM=1",       "poll",
                            "--mqtt",       QStringLiteral("mqtt://127.0.0.1:%1").arg(port),
                            "--mqtt-topic", QStringLiteral("scale/") + BenchName(b),
                            "--record",     bench.dir + "/bench.csv"};
        for (int p = 1; p <= o.probes; ++p)
            cliArgs << QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each probe-cli uses port 1; the environment points that port at its own bench's line.
        env.insert("PROBE_CONSOLE_PORT1", bench.dir + "/bus");
        env.remove("PROBE_CONSOLE_MQTT_PASSWORD"); // the broker here takes anyone
        bench.cli = StartProgram(QStringLiteral(PROBE_CLI_EXE), cliArgs, bench.dir,
                                 QProcess::nullDevice(), bench.dir + "/cli.err", env);
        if (!bench.cli) {
            Say(QStringLiteral("probe-cli of %1 did not start").arg(BenchName(b)));
            return false;
        }
    }

    // Every bench must have at least one delivery. Slot 0 of seen stays unused, since benches
    // count from 1, and the count below starts behind it.
    const bool allPublishing = WaitUntil(
        [&] {
            std::vector<bool> seen(std::size_t(o.benches + 1));
            for (const Delivery& d : rig.subscriber->deliveries())
                if (d.bench >= 1 && d.bench <= o.benches)
                    seen[std::size_t(d.bench)] = true;
            return std::count(seen.begin() + 1, seen.end(), true) == o.benches;
        },
        30s);
    if (!allPublishing) {
        Say(QStringLiteral("not every bench is publishing after 30 s"));
        return false;
    }
    std::this_thread::sleep_for(2s); // past the first rounds
    return true;
}

// What the measured window took.
struct Window {
    Steady::time_point start, end;
    CpuMark cpuStart, cpuEnd;
    long brokerRssKib = 0;
    int cleanEnds = 0; // probe-cli that ended cleanly on SIGTERM
};

// Phase 2, measure: the window, then every probe-cli ended (each says goodbye with its queue
// flushed) and the line quiet; the benches' probe-sim stop last.
Window Measure(const Options& o, Rig& rig) {
    Say(QStringLiteral("measuring for %1 s").arg(o.seconds));
    Window w;
    // The end is also taken before its CPU mark, so both marks lag their time points alike.
    w.start = Steady::now();
    w.cpuStart = MarkCpu(rig);
    for (int s = 1; s <= o.seconds; ++s) {
        // Sleeps to a point counted from the start, so the time that printing takes does not add
        // up: second 60 ends at start + 60 s.
        std::this_thread::sleep_until(w.start + std::chrono::seconds(s));
        if (s % 10 == 0 || s == o.seconds)
            Say(QStringLiteral("%1 s, %2 readings delivered").arg(s).arg(rig.subscriber->count()));
    }
    w.end = Steady::now();
    w.cpuEnd = MarkCpu(rig);
    // Read before the benches are told to end, so it is the memory under load.
    w.brokerRssKib = ProcessRssKib(pid_t(rig.broker->processId()));

    // All are told to end before the first is waited for; they flush their queues side by side,
    // not one after another for up to 15 s each.
    for (Bench& bench : rig.benches)
        bench.cli->terminate();
    for (Bench& bench : rig.benches) {
        if (bench.cli->waitForFinished(15000) && bench.cli->exitStatus() == QProcess::NormalExit &&
            bench.cli->exitCode() == 0)
            ++w.cleanEnds;
        // Returns at once for one that has ended; one still running after 15 s is stopped here and
        // is not in cleanEnds.
        StopProgram(*bench.cli);
    }
    // Readings sent near the window's end may still be on their way, and any that are missing
    // later count as lost. Waits until the count has rested for 500 ms, 20 s at most.
    WaitUntilSteady([&] { return rig.subscriber->count(); }, 500ms, 20s);
    // The simulators go last, so that no probe-cli sees its line vanish, and their logs are
    // complete before CountReadings() reads them.
    for (Bench& bench : rig.benches)
        StopProgram(*bench.sim);
    return w;
}

// The broker's figures alone, after the benches.
struct BrokerAlone {
    long rssBeforeRetained = 0;
    long rssAfterRetained = 0;
    int retainedAcked = 0;
    double retainedSeconds = 0;
    FloodResult flood;
    double floodBrokerCpu = 0;
    double floodDeliveredSeconds = 0;
    std::size_t floodDelivered = 0;
};

constexpr int kFloodClients = 4;
constexpr long long kFloodBacklog = 500; // published and not yet at the subscriber

// Phase 3, the broker alone: what a lab's retained readings cost it in memory, then the rate it
// carries at its limit, a few clients flooding it while one subscriber takes everything.
bool MeasureBrokerAlone(const Options& o, Rig& rig, BrokerAlone& a) {
    const int port = rig.broker->port();
    const pid_t broker = pid_t(rig.broker->processId());
    a.rssBeforeRetained = ProcessRssKib(broker);
    // Equal at first, so that without retained readings the growth is 0.
    a.rssAfterRetained = a.rssBeforeRetained;
    if (o.retained > 0) {
        Say(QStringLiteral("%1 retained readings to the broker").arg(o.retained));
        const auto t = Steady::now();
        a.retainedAcked = PublishRetained(port, o.retained, 42, 120s);
        a.retainedSeconds = Seconds(Steady::now() - t);
        a.rssAfterRetained = ProcessRssKib(broker);
    }
    if (o.flood > 0) {
        Say(QStringLiteral("a flood of %1 readings from %2 clients")
                .arg(o.flood)
                .arg(kFloodClients));
        // A subscriber of its own for the flood's topics, whose count starts at 0 and so can be
        // held against what the publishers have sent.
        ScaleSubscriber floodSubscriber(port, "flood/bench");
        if (!floodSubscriber.subscribed(10s)) {
            Say(QStringLiteral("the flood's subscriber did not subscribe"));
            return false;
        }
        const double cpuBefore = ProcessCpuSeconds(broker);
        const Steady::time_point floodStart = Steady::now();
        // The division drops a remainder: 200,000 readings are 50,000 a client, and 10 would be 2.
        // The lambda runs on the publishers' threads while the subscriber goes on counting.
        a.flood = Flood(
            port, kFloodClients, o.flood / kFloodClients, kFloodBacklog,
            [&] { return (long long)floodSubscriber.count(); }, 120s);
        // Flood() returns on acknowledgements, and the last deliveries can come after those.
        WaitUntilSteady([&] { return floodSubscriber.count(); }, 500ms, 60s);
        a.floodBrokerCpu = ProcessCpuSeconds(broker) - cpuBefore;
        const std::vector<Delivery> got = floodSubscriber.deliveries();
        a.floodDelivered = got.size();
        // Timed to the last delivery, not to the end of the wait above, so the 500 ms of quiet do
        // not lower the rate.
        if (!got.empty())
            a.floodDeliveredSeconds = Seconds(got.back().at - floodStart);
    }
    return true;
}

// The readings of the window, each reply of probe-sim's logs matched with its delivery.
struct Readings {
    // sent is delivered plus mismatched plus those without a delivery. The two latency series hold
    // delivered readings only; benchRates has one value a bench.
    Series latencyMs;
    Series publishingMs;
    Series benchRates;
    long long sent = 0, delivered = 0, mismatched = 0;
};

// Pairs by order: a probe's nth reply in its bench's log belongs to its nth delivery, as one
// client's QoS 1 messages on one topic keep their order. Returns false when a log lacks its clock
// line, without which its times cannot be placed in the window.
bool CountReadings(const Options& o, const Rig& rig, const Window& w, Readings& r) {
    const double window = Seconds(w.end - w.start);
    const std::vector<Delivery> deliveries = rig.subscriber->deliveries();
    // Holds pointers into deliveries, which must stay unchanged as long as the map is in use.
    std::map<std::pair<int, int>, std::vector<const Delivery*>> byProbe;
    for (const Delivery& d : deliveries)
        byProbe[{d.bench, d.address}].push_back(&d);
    for (int b = 1; b <= o.benches; ++b) {
        const QString path = rig.benches[std::size_t(b - 1)].dir + "/sim.log";
        const std::vector<probe::test::WireLine> log = probe::test::ReadWireLog(path);
        // The log's times are milliseconds from the origin that its first line gives: an origin of
        // 5000 s and a reply at 2500 ms make 5002.5 s.
        const auto origin = log.empty() ? std::nullopt : probe::test::ParseClockOrigin(log.front());
        if (!origin) {
            Say(QStringLiteral("%1 does not start with probe-sim's clock line").arg(path));
            return false;
        }
        std::map<int, std::size_t> nth;
        long long benchSent = 0;
        for (const probe::test::WireLine& line : log) {
            const auto reply = probe::test::ParseSentLevel(line);
            if (!reply)
                continue;
            // Counted before the window test, so that replies from before the window keep their
            // places: after 120 early replies the first one inside has k = 120 and is matched with
            // mine[120].
            const std::size_t k = nth[reply->address]++;
            const double at = *origin + reply->ms / 1000.0;
            // The reply's time decides, not the delivery's: a reading sent just before the end
            // counts even if it arrives after it.
            if (at < SteadySeconds(w.start) || at > SteadySeconds(w.end))
                continue;
            ++r.sent;
            ++benchSent;
            const auto& mine = byProbe[{b, reply->address}];
            if (k >= mine.size())
                continue;
            // The value confirms the pair. A reading that went missing moves all later pairs of
            // its probe by one, and the differing values show it.
            if (float(mine[k]->reading) != reply->value) {
                ++r.mismatched;
                continue;
            }
            ++r.delivered;
            r.latencyMs.add((SteadySeconds(mine[k]->at) - at) * 1000.0);
            r.publishingMs.add(mine[k]->publishingMs);
        }
        r.benchRates.add(double(benchSent) / window);
    }
    return true;
}

QString CpuModel() {
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return {};
}

// The clients the broker says it dropped messages for, once a spell.
QStringList Dropping(const QString& brokerLog) {
    // In the loop, 25 is the length of the text searched for, so what is left is the client's
    // name; remove() takes out every dot in it, not just the last.
    QStringList dropping;
    for (const QString& line : brokerLog.split(QLatin1Char('\n')))
        if (const qsizetype at = line.indexOf(QLatin1String("being dropped for client ")); at >= 0)
            dropping << line.mid(at + 25).remove(QLatin1Char('.'));
    return dropping;
}

// Phase 4, report: the figures as a Markdown table, on stdout and in --markdown.
QString Report(const Options& o, const Window& w, const Readings& r, const BrokerAlone& a,
               const QString& brokerLog) {
    // The measured length, not o.seconds, so that a late wake-up does not raise the rates.
    const double window = Seconds(w.end - w.start);
    const double brokerCpu = w.cpuEnd.broker - w.cpuStart.broker;
    const double simCpu = Sum(w.cpuEnd.sims) - Sum(w.cpuStart.sims);
    const double cliCpu = Sum(w.cpuEnd.clis) - Sum(w.cpuStart.clis);
    const double selfCpu = w.cpuEnd.self - w.cpuStart.self;
    const double machineBusy = w.cpuEnd.machine.busySeconds - w.cpuStart.machine.busySeconds;
    const double machineTotal = w.cpuEnd.machine.totalSeconds - w.cpuStart.machine.totalSeconds;
    // What none of the run's own processes used. The counters are read at slightly different
    // moments and in whole ticks, so it can come out just below 0; the table shows 0 then.
    const double others = machineBusy - brokerCpu - simCpu - cliCpu - selfCpu;
    // Microseconds of broker CPU for each reading sent: 6 s over 120,000 readings give 50. The
    // floor of 1 keeps the division defined for a run without readings.
    const double perMessageUs = brokerCpu / double(std::max(1LL, r.sent)) * 1e6;
    // Growth of the resident set for each acknowledged reading: 21,000 KiB over 42,000 readings
    // are 512 bytes.
    const long retainedBytes =
        a.retainedAcked > 0
            ? long((a.rssAfterRetained - a.rssBeforeRetained) * 1024.0 / a.retainedAcked)
            : 0;
    const QStringList dropping = Dropping(brokerLog);

    // Each arg() call fills the lowest place markers left, so the calls follow the numbers in the
    // text; a percent sign before a space is no marker. In the loss row, 1,000 sent, 990 delivered
    // and 4 mismatched give a loss of 10, of which 6 were not delivered.
    QStringList md;
    md << QStringLiteral("Measured %1 on %2 cores, %3, %4 %5; mosquitto %6.")
              .arg(QDateTime::currentDateTimeUtc().toString(
                  QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))
              .arg(std::thread::hardware_concurrency())
              .arg(CpuModel(), QSysInfo::kernelType(), QSysInfo::kernelVersion())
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
              .arg(Fixed(double(r.sent) / window, 1))
              .arg(r.sent)
       << QStringLiteral("| per bench | %1 msg/s median [%2-%3]; the line's limit %4 |")
              .arg(Fixed(r.benchRates.median(), 1), Fixed(r.benchRates.min(), 1),
                   Fixed(r.benchRates.max(), 1), Fixed(kLineLimit, 1))
       << QStringLiteral("| delivered to the subscriber | %1 msg/s (%2 of them) |")
              .arg(Fixed(double(r.delivered) / window, 1))
              .arg(r.delivered)
       << QStringLiteral("| loss at QoS 1 | %1 (%2 not delivered, %3 delivered with another "
                         "value) |")
              .arg(r.sent - r.delivered)
              .arg(r.sent - r.delivered - r.mismatched)
              .arg(r.mismatched)
       << QStringLiteral("| latency, probe-sim's reply to the subscriber | p50 %1 ms, p90 %2 "
                         "ms, p99 %3 ms, max %4 ms |")
              .arg(Fixed(r.latencyMs.median(), 1), Fixed(r.latencyMs.quantile(0.9), 1),
                   Fixed(r.latencyMs.quantile(0.99), 1), Fixed(r.latencyMs.max(), 1))
       << QStringLiteral("| of which publishing: probe-cli's read end to the subscriber (wall "
                         "clock, to the ms) | p50 %1 ms, p90 %2 ms, p99 %3 ms |")
              .arg(Fixed(r.publishingMs.median(), 0), Fixed(r.publishingMs.quantile(0.9), 0),
                   Fixed(r.publishingMs.quantile(0.99), 0))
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
              .arg(Fixed(w.brokerRssKib / 1024.0, 1));
    // The floors of 1e-9 s and 1 reading keep the two divisions defined when nothing arrived.
    if (o.flood > 0)
        md << QStringLiteral("| the broker at its limit: %1 readings from %2 clients at once, "
                             "QoS 1, retained, at most %3 ahead of the subscriber | %4 "
                             "acknowledged, %5 delivered in %6 s: %7 msg/s in and out; broker "
                             "CPU %8 us per reading |")
                  .arg(o.flood)
                  .arg(kFloodClients)
                  .arg(kFloodBacklog)
                  .arg(a.flood.acknowledged)
                  .arg(a.floodDelivered)
                  .arg(Fixed(a.floodDeliveredSeconds, 1))
                  .arg(Fixed(double(a.floodDelivered) / std::max(1e-9, a.floodDeliveredSeconds), 0))
                  .arg(Fixed(a.floodBrokerCpu / double(std::max<std::size_t>(1, a.floodDelivered)) *
                                 1e6,
                             1));
    if (o.retained > 0)
        md << QStringLiteral("| %1 retained readings (1,000 benches x 42) | %2 acknowledged in "
                             "%3 s; resident %4 -> %5 MiB, about %6 bytes each |")
                  .arg(o.retained)
                  .arg(a.retainedAcked)
                  .arg(Fixed(a.retainedSeconds, 1), Fixed(a.rssBeforeRetained / 1024.0, 1),
                       Fixed(a.rssAfterRetained / 1024.0, 1))
                  .arg(retainedBytes);
    md << QStringLiteral("| the broker's word on dropped messages | %1 |")
              .arg(dropping.isEmpty() ? QStringLiteral("none")
                                      : QStringLiteral("\"Outgoing messages are being dropped\" "
                                                       "for %1")
                                            .arg(dropping.join(QStringLiteral(", "))));
    // Prints 4.2 for the tail: four bytes of 10 bits each at 9.6 bits a millisecond take 4.17 ms.
    md << ""
       << QStringLiteral("The latency counts from the first byte of probe-sim's reply; %1 ms of "
                         "it is the line carrying the other four bytes. %2 of %3 probe-cli "
                         "ended cleanly on SIGTERM.")
              .arg(Fixed(kReplyTailMs, 1))
              .arg(w.cleanEnds)
              .arg(o.benches);
    return md.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

// The phases build on each other: Measure() ends the benches, so the broker is alone for its own
// figures, and the logs are counted once the simulators that write them have stopped. Exits with 2
// for a bad command line and 1 for a step that failed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!ReadOptions(app.arguments().mid(1), o))
        return Usage();
    // A write to a closed pipe or socket then returns an error instead of ending the program and,
    // with it, its benches.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before the rig and so destroyed after it: the benches' processes are gone before
    // their folder is deleted. With --keep the rig works in the given folder, which stays.
    QTemporaryDir temporary;
    Rig rig;
    rig.root = o.keep.isEmpty() ? temporary.path() : QDir(o.keep).absolutePath();
    if (!QDir().mkpath(rig.root)) {
        Say(QStringLiteral("cannot make %1").arg(rig.root));
        return 1;
    }
    if (!Start(o, rig))
        return 1;
    const Window window = Measure(o, rig);
    BrokerAlone alone;
    if (!MeasureBrokerAlone(o, rig, alone))
        return 1;
    rig.broker->terminate();
    const QString brokerLog = rig.broker->log();
    // Saved before the counting, so that the log is there even if CountReadings() fails.
    if (!o.keep.isEmpty()) {
        QFile kept(rig.root + "/mosquitto.log");
        if (kept.open(QIODevice::WriteOnly))
            kept.write(brokerLog.toUtf8());
    }

    Readings readings;
    if (!CountReadings(o, rig, window, readings))
        return 1;
    const QString text = Report(o, window, readings, alone, brokerLog);
    // Printed before the file is written, so a path that cannot be opened does not cost the
    // figures.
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
