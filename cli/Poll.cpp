#include "cli/Poll.h"

#include "link/NumberText.h"
#include "link/ProbeQueries.h"
#include "readings/ReadCycle.h"
#include "readings/ReadingText.h"

#include <optional>

namespace probe {

namespace {

struct Probe {
    int address;
    QByteArray prefix;
    QString identity;
    int failCount = 0;
    bool on = true;
};

class PollRun {
  public:
    PollRun(const PollSetup& setup, const PollArguments& arguments)
        : m_setup(setup), m_arguments(arguments), m_readCycle(setup.link, setup.wallClock) {
        m_readCycle.setContextSource(setup.readContext);
        for (const int a : arguments.addresses)
            m_probes.push_back({a, '#' + TwoDigitAddress(a).toLatin1(), {}});
    }

    PollEnd run() {
        std::vector<ScannedProbe> scanned;
        for (Probe& p : m_probes) {
            if (m_setup.stop.requested())
                return PollEnd::Stopped;
            askIdentity(p);
            scanned.push_back({p.address, p.identity});
        }
        for (ReadingOutput* output : m_setup.outputs)
            output->scanEnded(scanned);
        Clock& clock = m_setup.link.clock;
        for (long long round = 1;; ++round) {
            // Between rounds: wait for the interval to be up, or for a stop.
            if (round > 1) {
                for (;;) {
                    if (m_setup.stop.requested())
                        return PollEnd::Stopped;
                    const Clock::Duration left = m_roundStart + m_arguments.interval - clock.now();
                    if (left <= Clock::Duration::zero())
                        break;
                    m_setup.stop.sleepFor(left);
                }
            }
            m_roundStart = clock.now();
            bool anyOn = false;
            for (Probe& p : m_probes) {
                if (!p.on)
                    continue;
                if (m_setup.stop.requested())
                    return PollEnd::Stopped;
                readLevel(p);
                anyOn = anyOn || p.on;
            }
            if (m_arguments.rounds && round == *m_arguments.rounds)
                return PollEnd::Rounds;
            if (!anyOn)
                return PollEnd::AllOff;
        }
    }

  private:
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
};

} // namespace

PollEnd Poll(const PollSetup& setup, const PollArguments& arguments) {
    return PollRun(setup, arguments).run();
}

} // namespace probe
