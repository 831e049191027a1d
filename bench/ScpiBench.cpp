// The instrument server beside the paced polling loop: four clients asking FETC? as fast as
// they can, against the same loop without them, and the round trip of one FETC?.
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

#include <atomic>
#include <stdexcept>
#include <thread>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;
using ScpiClock = std::chrono::steady_clock;

constexpr int kScpiClients = 4;

// One client: FETC? of every scanned probe, the next as soon as the reply's line end is in (or
// `pause` after it). Its round trips in microseconds.
class HammeringClient {
  public:
    HammeringClient(int port, const std::atomic<bool>& stop,
                    std::chrono::microseconds pause = std::chrono::microseconds(0))
        : m_pause(pause) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("no connection to the SCPI server");
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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
    QStringList refused;
    OutputSite site;
    site.refused = [&refused](const QString& why, Refusal) { refused << why; };
    site.notice = [](const QString&) {};
    site.programName = QStringLiteral("probe-console");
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
    rig.console().removeReadingOutput(outputs);
    return {polls, trip, single};
}

} // namespace probe::bench
