#include "cli/Poll.h"

#include "link/NumberText.h"
#include "link/ProbeQueries.h"
#include "readings/ReadCycle.h"
#include "readings/ReadingText.h"

#include <algorithm>
#include <optional>

namespace probe {

namespace {

// With an instrument server, the pauses are cut into slices this long, so that a client's call
// waits no longer for the poll.
constexpr std::chrono::milliseconds kCallSlice{20};

struct Probe {
    int address;
    QByteArray prefix;
    QString identity;
    int failCount = 0;
    bool on = true;
    bool offByClient = false; // a client switched it off (ROUTe:OPEN)
};

class PollRun final : public PolledProbes {
  public:
    PollRun(const PollSetup& setup, const PollArguments& arguments)
        : m_setup(setup), m_arguments(arguments), m_readCycle(setup.link, setup.wallClock) {
        m_readCycle.setContextSource(setup.readContext);
        for (const int a : arguments.addresses)
            m_probes.push_back({a, '#' + TwoDigitAddress(a).toLatin1(), {}});
    }

    PollEnd run() {
        std::vector<ScannedProbe> scanned;
        m_scanning = true;
        for (ReadingOutput* output : m_setup.outputs)
            output->scanStarted();
        for (Probe& p : m_probes) {
            takeCalls();
            if (m_setup.stop.requested())
                return PollEnd::Stopped;
            askIdentity(p);
            scanned.push_back({p.address, p.identity});
        }
        m_scanning = false;
        for (ReadingOutput* output : m_setup.outputs)
            output->scanEnded(scanned);
        Clock& clock = m_setup.link.clock;
        for (long long round = 1;; ++round) {
            // Between rounds: wait for the interval to be up, or for a stop.
            if (round > 1 && !pauseUntil(m_roundStart + m_arguments.interval))
                return PollEnd::Stopped;
            // Every probe off, and a client switched one off: wait for one to be on again.
            while (std::none_of(m_probes.begin(), m_probes.end(),
                                [](const Probe& p) { return p.on; }) &&
                   anyOffByClient())
                if (!pauseUntil(clock.now() + kCallSlice))
                    return PollEnd::Stopped;
            m_roundStart = clock.now();
            bool anyOn = false;
            for (Probe& p : m_probes) {
                takeCalls();
                if (!p.on)
                    continue;
                if (m_setup.stop.requested())
                    return PollEnd::Stopped;
                readLevel(p);
                anyOn = anyOn || p.on;
            }
            if (m_arguments.rounds && round == *m_arguments.rounds)
                return PollEnd::Rounds;
            if (!anyOn && !anyOffByClient())
                return PollEnd::AllOff;
        }
    }

    // A client's calls, on this thread.
    RouteOutcome switchPolling(std::span<const int> addresses, bool on) override {
        if (m_scanning)
            return RouteOutcome::ScanRunning;
        std::vector<Probe*> listed;
        for (const int a : addresses) {
            const auto p = std::find_if(m_probes.begin(), m_probes.end(),
                                        [a](const Probe& probe) { return probe.address == a; });
            if (p == m_probes.end())
                return RouteOutcome::NotListed;
            listed.push_back(&*p);
        }
        for (Probe* p : listed) {
            if (p->on == on)
                continue;
            p->on = on;
            p->offByClient = !on;
            if (on)
                p->failCount = 0;
            for (ReadingOutput* output : m_setup.outputs)
                output->pollingSwitched(p->address, on);
        }
        return RouteOutcome::Switched;
    }
    bool portOpen() override { return m_setup.link.port.portOpen(); }

  private:
    void takeCalls() {
        if (m_setup.control)
            m_setup.control->runPending(*this);
    }

    // Sleeps until `until`, taking a client's calls meanwhile; false when a stop came.
    bool pauseUntil(Clock::Duration until) {
        Clock& clock = m_setup.link.clock;
        for (;;) {
            takeCalls();
            if (m_setup.stop.requested())
                return false;
            const Clock::Duration left = until - clock.now();
            if (left <= Clock::Duration::zero())
                return true;
            m_setup.stop.sleepFor(m_setup.control ? std::min<Clock::Duration>(left, kCallSlice)
                                                  : left);
        }
    }

    bool anyOffByClient() const {
        return std::any_of(m_probes.begin(), m_probes.end(),
                           [](const Probe& p) { return !p.on && p.offByClient; });
    }

    void askIdentity(Probe& p) {
        QByteArray reply;
        const bool answered = QueryProbe(m_setup.link, p.prefix, "?v", reply);
        noticeLostPort();
        if (answered)
            p.identity = TrimSpaces(QString::fromLatin1(reply));
        else
            m_setup.tell(QStringLiteral("no identity from %1; its rows have none")
                             .arg(TwoDigitAddress(p.address)));
    }

    void readLevel(Probe& p) {
        QByteArray reply;
        const LevelQuery query = m_readCycle.ask(p.prefix, reply);
        noticeLostPort();
        std::optional<float> reading;
        if (query.answered)
            reading = m_setup.decodeLevel(reply);
        const LevelRead read =
            m_readCycle.conclude(query, p.address, p.identity, p.failCount, reading);
        p.failCount = read.failCount;
        if (read.status == ReadStatus::Off) {
            p.on = false;
            p.offByClient = false;
            m_setup.tell(QStringLiteral("%1 switched off after %2 failed reads in a row")
                             .arg(TwoDigitAddress(p.address))
                             .arg(p.failCount));
        }
        for (ReadingOutput* output : m_setup.outputs)
            output->levelRead(read);
        // A reply still on its way must not complete the next probe's query.
        if (!reading)
            SettleAfterFailedRead(m_setup.link, query.asked);
    }

    void noticeLostPort() {
        if (m_setup.link.port.takeLost())
            m_setup.tell(QStringLiteral("the port was lost; no probe can answer now"));
    }

    const PollSetup& m_setup;
    const PollArguments& m_arguments;
    ReadCycle m_readCycle;
    std::vector<Probe> m_probes;
    Clock::Duration m_roundStart{};
    bool m_scanning = false; // the identity pass runs
};

} // namespace

PollEnd Poll(const PollSetup& setup, const PollArguments& arguments) {
    return PollRun(setup, arguments).run();
}

} // namespace probe
