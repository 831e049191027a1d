// The instrument server beside the paced polling loop: four clients asking FETC? as fast as
// they can, against the same loop without them, the round trip of one FETC?, and a levelling
// script's READ? of its probe with 42 probes polled and with the loop focused on it through
// ROUTe.
#include "Benches.h"
#include "ConsoleRig.h"
#include "Stats.h"
#include "assembly/OutputBuilder.h"

#include "Broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;
using ScpiClock = std::chrono::steady_clock;

constexpr int kScpiClients = 4;

// A client's socket to the server on 127.0.0.1:port, each message sent at once.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("no connection to the SCPI server");
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One client: FETC? of every scanned probe, the next as soon as the reply's line end is in (or
// `pause` after it). Its round trips in microseconds.
class HammeringClient {
  public:
    HammeringClient(int port, const std::atomic<bool>& stop,
                    std::chrono::microseconds pause = std::chrono::microseconds(0))
        : m_pause(pause), m_fd(Connect(port)) {
        m_thread = std::thread([this, &stop] { run(stop); });
    }
    ~HammeringClient() {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    // After the stop: the round trips it made, and whether every reply held 42 readings.
    std::vector<double> finish() {
        m_thread.join();
        if (!m_bad.empty())
            throw std::runtime_error("a FETC? reply did not hold 42 readings: " + m_bad);
        return m_roundTrips;
    }

  private:
    void run(const std::atomic<bool>& stop) {
        static const char kQuery[] = "FETC?\n";
        std::string pending;
        char chunk[4096];
        while (!stop) {
            const auto start = ScpiClock::now();
            if (::send(m_fd, kQuery, sizeof kQuery - 1, MSG_NOSIGNAL) != sizeof kQuery - 1)
                return;
            std::size_t lf;
            while ((lf = pending.find('\n')) == std::string::npos) {
                const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return;
                pending.append(chunk, std::size_t(n));
            }
            m_roundTrips.push_back(
                std::chrono::duration<double, std::micro>(ScpiClock::now() - start).count());
            const std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            if (std::count(line.begin(), line.end(), ',') != kBusProbes - 1 && m_bad.empty())
                m_bad = line.empty() ? "(an empty line)" : line;
            if (m_pause.count() > 0)
                std::this_thread::sleep_for(m_pause);
        }
    }

    const std::chrono::microseconds m_pause;
    int m_fd = -1;
    std::vector<double> m_roundTrips;
    std::string m_bad; // the first reply that was not 42 readings
    std::thread m_thread;
};

// A script's connection: one message out, its reply line back.
class ScriptLine {
  public:
    explicit ScriptLine(int port) : m_fd(Connect(port)) {}
    ~ScriptLine() { ::close(m_fd); }
    ScriptLine(const ScriptLine&) = delete;
    ScriptLine& operator=(const ScriptLine&) = delete;

    std::string query(const std::string& message) {
        const std::string line = message + '\n';
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            throw std::runtime_error("the SCPI server closed the connection");
        std::size_t lf;
        char chunk[4096];
        while ((lf = m_pending.find('\n')) == std::string::npos) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                throw std::runtime_error("the SCPI server closed the connection");
            m_pending.append(chunk, std::size_t(n));
        }
        std::string reply = m_pending.substr(0, lf);
        m_pending.erase(0, lf + 1);
        return reply;
    }

  private:
    int m_fd = -1;
    std::string m_pending;
};

// A levelling script's READ?s of probe 01 while the loop polls, one after the other: each round
// trip in ms. Runs on a thread of its own; the loop runs on this one until the script is done.
Series ReadRoundTrips(ConsoleRig& rig, int port, int queries) {
    Series trips;
    std::string bad;
    std::atomic<bool> done{false};
    std::thread script([&] {
        ScriptLine line(port);
        for (int i = 0; i < queries && bad.empty(); ++i) {
            const auto start = ScpiClock::now();
            const std::string reply = line.query("READ? (@1)");
            trips.add(std::chrono::duration<double, std::milli>(ScpiClock::now() - start).count());
            if (reply.empty() || reply == "9.91E37")
                bad = "READ? (@1) gave \"" + reply + "\"";
        }
        done = true;
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done)
            rig.form().setTimerLevEnabled(false);
    });
    look.start(10ms);
    rig.pollUntilIdle();
    script.join();
    if (!bad.empty())
        throw std::runtime_error(bad);
    return trips;
}

// A script's switch of the polling: its meter clicks run on this thread, the window's, which
// runs its events until the switch is done.
void Switch(int port, const std::string& route) {
    std::string answer;
    std::thread script([&] {
        ScriptLine control(port);
        answer = control.query(route + ";:SYST:ERR?");
    });
    while (answer.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    script.join();
    if (answer != "0,\"No error\"")
        throw std::runtime_error(route + " was refused: " + answer);
}

// The READ? round trip of a levelling probe with the loop on every probe, and focused on it
// through ROUTe (the meter boxes of the other 41 cleared by the client), on the paced line.
std::vector<Figure> ReadBench(ConsoleRig& rig, int port, const Options& options) {
    const int queries = options.quick ? 100 : 1000;
    Progress("paced bus: %d READ? (@1) with 42 probes polled", options.quick ? 20 : queries);
    const Series all = ReadRoundTrips(rig, port, options.quick ? 20 : queries);
    Switch(port, "ROUT:OPEN (@2:42)");
    Progress("paced bus: %d READ? (@1) with 01 alone polled (ROUT:OPEN (@2:42))", queries);
    const Series one = ReadRoundTrips(rig, port, queries);
    Switch(port, "ROUT:CLOS (@2:42)");

    Figure focused("scpi_read_round_trip_one",
                   "READ? (@01) round trip, 01 alone polled through ROUT:OPEN (@2:42), paced",
                   "ms");
    focused.measured = one;
    focused.judge("p99 ms", one, Figure::Goal::AtMost, 30, 0.99);
    focused.extras = {{"p50_ms", one.median()}, {"p99_ms", one.quantile(0.99)}};
    focused.note =
        "a levelling script's READ? of its probe while the loop polls only that one: p50 " +
        Number(one.median()) + " ms, p99 " + Number(one.quantile(0.99)) + " ms, over " +
        std::to_string(one.count()) + " queries (the line takes 11.5 ms a poll)";
    Figure every("scpi_read_round_trip_42", "READ? (@01) round trip, 42 probes polled, paced",
                 "ms");
    every.measured = all;
    every.extras = {{"p50_ms", all.median()}, {"p99_ms", all.quantile(0.99)}};
    every.note = "the same READ? while the loop polls all 42: p50 " + Number(all.median()) +
                 " ms, p99 " + Number(all.quantile(0.99)) + " ms, over " +
                 std::to_string(all.count()) + " queries: a fresh read comes once a pass";
    return {focused, every};
}

} // namespace

std::vector<Figure> ScpiBench(const Options& options) {
    Progress("paced bus, 42 panels, SCPI server: scan of 01 to %d", kBusProbes);
    SimBus bus(true, kBusProbes);
    ConsoleRig rig(bus);
    const auto length = options.quick ? 800ms : 1500ms;

    // The server as probe-console starts it for --scpi, on a free loopback port, before the scan
    // that gives it its catalogue.
    ProgramOptions line;
    line.scpi = ScpiListen{QStringLiteral("127.0.0.1"), test::FreeLoopbackPort(), false};
    line.scpiControl = std::get<ScpiAllowList>(ScpiAllowList::Parse(QStringLiteral("127.0.0.1")));
    QStringList refused;
    OutputSite site;
    site.refused = [&refused](const QString& why, Refusal) { refused << why; };
    site.notice = [](const QString&) {};
    site.programName = QStringLiteral("probe-console");
    site.instrumentControl = &rig.assembly().instrument();
    Outputs outputs = BuildOutputs(line, site);
    if (!refused.isEmpty())
        throw std::runtime_error("the SCPI server did not start: " +
                                 refused.join(QLatin1Char('|')).toStdString());
    rig.console().addReadingOutput(outputs);
    rig.scan(kBusProbes);

    Figure polls("polls_scpi_offscreen",
                 "paced loop with 4 SCPI clients asking FETC? flat out, offscreen, 42 panels",
                 "polls/s");
    polls.referenceTitle = "without";
    // Per run its median; all round trips pooled for the tail.
    Figure trip("scpi_fetch_round_trip",
                "FETC? round trip (42 readings), 4 clients, while polling, p50", "us");
    Series pooled;
    Series queries;
    Progress("paced bus, 42 panels: loop with %d SCPI clients and without, %d rounds", kScpiClients,
             options.repeats);
    for (int r = 0; r < options.repeats; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool withClients = (turn + r) % 2 == 0;
            std::atomic<bool> stop{false};
            std::vector<std::unique_ptr<HammeringClient>> clients;
            if (withClients)
                for (int c = 0; c < kScpiClients; ++c)
                    clients.push_back(std::make_unique<HammeringClient>(line.scpi->port, stop));
            bus.sim().clearLogs();
            const double wall = rig.pollFor(length).wall;
            const double pollsPerSecond = bus.levelFrames() / wall;
            stop = true;
            rig.requireAllRead(kBusProbes);
            if (!withClients) {
                polls.reference.add(pollsPerSecond);
                continue;
            }
            polls.measured.add(pollsPerSecond);
            Series run;
            for (auto& client : clients)
                for (const double us : client->finish())
                    run.add(us);
            pooled.values.insert(pooled.values.end(), run.values.begin(), run.values.end());
            trip.measured.add(run.median());
            queries.add(run.count() / wall);
        }
    }
    // One client that waits 2 ms after each reply, as a script does between its questions: the
    // round trip of a query that the server's pace does not hold back.
    Figure single("scpi_fetch_round_trip_single",
                  "FETC? round trip (42 readings), 1 client, 2 ms apart, while polling, p50", "us");
    Series singlePooled;
    for (int r = 0; r < options.repeats; ++r) {
        std::atomic<bool> stop{false};
        HammeringClient client(line.scpi->port, stop, 2000us);
        rig.pollFor(length);
        stop = true;
        Series run;
        for (const double us : client.finish())
            run.add(us);
        singlePooled.values.insert(singlePooled.values.end(), run.values.begin(), run.values.end());
        single.measured.add(run.median());
    }
    single.extras = {{"p50_us", singlePooled.median()}, {"p99_us", singlePooled.quantile(0.99)}};
    single.note = "all runs pooled: p50 " + Number(singlePooled.median()) + " us, p99 " +
                  Number(singlePooled.quantile(0.99)) + " us, over " +
                  std::to_string(singlePooled.count()) + " queries";

    polls.judge("x without", Ratios(polls.measured, polls.reference), Figure::Goal::AtLeast, 0.99);
    polls.extras = {{"fetch_queries_per_s", queries.median()}};
    polls.note = "the clients made " + MedianAndSpread(queries, "FETC?/s") +
                 " between them, each FETC? answered with the 42 latest readings";

    trip.extras = {{"p50_us", pooled.median()}, {"p99_us", pooled.quantile(0.99)}};
    trip.note =
        "on loopback, from the query's send to its reply's line end, all runs pooled (the server "
        "runs at most one message a client a millisecond): p50 " +
        Number(pooled.median()) + " us, p99 " + Number(pooled.quantile(0.99)) + " us, over " +
        std::to_string(pooled.count()) + " queries";
    std::vector<Figure> figures = {polls, trip, single};
    for (Figure& f : ReadBench(rig, line.scpi->port, options))
        figures.push_back(std::move(f));
    rig.console().removeReadingOutput(outputs);
    return figures;
}

} // namespace probe::bench
