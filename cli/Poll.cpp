/*
 * Drives a poll on the calling thread: an identity query for each address, then rounds of level
 * reads handed to the outputs. Failed reads, a lost port and a client's calls change which probes
 * are on, and the round loop consults that state before each query. When all are off but one may
 * return, it waits in short looks instead of reading. A client's calls run on this same thread,
 * between queries and in the pauses, so the probe list has no lock.
 */
#include "cli/Poll.h"

#include "link/NumberText.h"
#include "link/PortOpening.h"
#include "link/ProbeQueries.h"
#include "readings/ReadCycle.h"
#include "readings/ReadingText.h"
#include "readings/SwitchedOffProbes.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace probe {

namespace {

// While every probe is off and one may come back: how often the poll looks again.
constexpr std::chrono::seconds kIdleLook{1};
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
        m_readCycle.setCorrections(setup.corrections);
        m_switchedOff.setRetryAfter(arguments.recovery.retryOff);
        // The list grows only here, so pointers into it stay good for the whole run. Address 7
        // gets the prefix "#07", which goes with each of its queries.
        for (const int a : arguments.addresses)
            m_probes.push_back({a, '#' + TwoDigitAddress(a).toLatin1(), {}});
    }

    PollEnd run() {
        std::vector<ScannedProbe> scanned;
        // A switch call taken during the identity pass finds this set, and switchPolling turns it
        // away with ScanRunning.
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
            // Every probe off, and one to come back: no round, but a look once a second (the
            // recovery), or after each slice of a client's calls (a client switched one off).
            for (;;) {
                Clock::Duration look{};
                // Called before each round, even with probes on, since it also switches due ones
                // on. It goes first because it may change what noneOn() sees.
                if (recover())
                    look = idleLook();
                else if (noneOn() && anyOffByClient())
                    look = kCallSlice;
                else
                    break;
                if (!pauseUntil(clock.now() + look))
                    return PollEnd::Stopped;
            }
            // Taken after the idle looks, so that waiting for a probe counts neither as a round
            // nor toward the next interval.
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
            // Tested before AllOff: a last round that also switches off the last probe ends as
            // Rounds.
            if (m_arguments.rounds && round == *m_arguments.rounds)
                return PollEnd::Rounds;
            if (!anyOn && !m_awaitingPort && m_switchedOff.empty() && !anyOffByClient())
                return PollEnd::AllOff;
        }
    }

    // A client's calls, on this thread.
    RouteOutcome switchPolling(std::span<const int> addresses, bool on) override {
        if (m_scanning)
            return RouteOutcome::ScanRunning;
        // The addresses are looked up before a probe is changed: with 3 polled and 9 not, a call
        // for both returns NotListed and leaves 3 as it was.
        std::vector<Probe*> listed;
        for (const int a : addresses) {
            const auto p = std::find_if(m_probes.begin(), m_probes.end(),
                                        [a](const Probe& probe) { return probe.address == a; });
            if (p == m_probes.end())
                return RouteOutcome::NotListed;
            listed.push_back(&*p);
        }
        for (Probe* p : listed) {
            // A probe already in the wanted state is passed over, so the outputs hear of real
            // changes only, even when an address is listed twice.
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
            // The loop reads the clock again after each sleep, since sleepFor may return early.
            // With a control, a pause of 50 ms is slept as 20, 20 and 10.
            m_setup.stop.sleepFor(m_setup.control ? std::min<Clock::Duration>(left, kCallSlice)
                                                  : left);
        }
    }

    bool anyOffByClient() const {
        // Both are tested: switchOn leaves offByClient as it was, so the flag alone does not mean
        // that the probe is off.
        return std::any_of(m_probes.begin(), m_probes.end(),
                           [](const Probe& p) { return !p.on && p.offByClient; });
    }

    bool noneOn() const {
        return std::none_of(m_probes.begin(), m_probes.end(), [](const Probe& p) { return p.on; });
    }

    void askIdentity(Probe& p) {
        QByteArray reply;
        const int tries = m_arguments.recovery.identityTries;
        bool answered = false;
        for (int tried = 0; !answered && tried < tries; ++tried) {
            // The first try goes out regardless; repeats end on a stop or a closed port, where
            // they would only hold up the poll.
            if (tried > 0 && (m_setup.stop.requested() || !m_setup.link.port.portOpen()))
                break;
            reply.clear();
            answered = QueryProbe(m_setup.link, p.prefix, "?v", reply);
            noticeLostPort();
        }
        if (answered)
            p.identity = TrimSpaces(QString::fromLatin1(reply));
        else if (tries > 1)
            m_setup.tell(QStringLiteral("no identity from %1 in %2 tries; its rows have none")
                             .arg(TwoDigitAddress(p.address))
                             .arg(tries));
        else
            m_setup.tell(QStringLiteral("no identity from %1; its rows have none")
                             .arg(TwoDigitAddress(p.address)));
    }

    // What is due of the recovery: the lost port tried again, the probes whose retry time is up
    // switched on again. True while every probe is still off and one may come back.
    bool recover() {
        if (m_awaitingPort && ReopenPort(m_setup.link)) {
            m_awaitingPort = false;
            // Told before the exchange below, which leaves m_resume empty for the next loss.
            m_setup.tell(QStringLiteral("the port is back; %1 probe(s) polled again")
                             .arg(static_cast<int>(m_resume.size())));
            for (const int a : std::exchange(m_resume, {}))
                switchOn(a);
        }
        for (const int a : m_switchedOff.takeDue(m_setup.link.clock.now())) {
            m_setup.tell(QStringLiteral("%1 switched on again after %2")
                             .arg(TwoDigitAddress(a), RetryOffText(m_arguments.recovery.retryOff)));
            switchOn(a);
        }
        return noneOn() && (m_awaitingPort || !m_switchedOff.empty());
    }

    void switchOn(int address) {
        // Dropped from the retry list first, so that a probe brought back with the port is not
        // announced as switched on again when its retry time comes.
        m_switchedOff.forget(address);
        for (Probe& p : m_probes)
            if (p.address == address && !p.on) {
                p.on = true;
                p.failCount = 0;
                for (ReadingOutput* output : m_setup.outputs)
                    output->pollingSwitched(p.address, true);
            }
    }

    // Until the next look: a second, or less when a probe is due sooner.
    Clock::Duration idleLook() const {
        Clock::Duration look = kIdleLook;
        if (const std::optional<Clock::Duration> due = m_switchedOff.nextDue())
            look = std::min(look, *due - m_setup.link.clock.now());
        // A retry 300 ms away gives 300 ms; one already due gives zero or less, raised to 1 ms so
        // that the loop in run() still sleeps between looks.
        return std::max(look, Clock::Duration(std::chrono::milliseconds(1)));
    }

    // An unanswered query leaves reading empty; conclude turns that, with the failures so far,
    // into the read's status and the new count. The probe's state is updated before the outputs
    // get the read.
    void readLevel(Probe& p) {
        QByteArray reply;
        const LevelQuery query = m_readCycle.ask(p.address, p.prefix, reply);
        noticeLostPort();
        std::optional<float> reading;
        if (query.answered)
            reading = m_setup.decodeLevel(reply);
        const LevelRead read =
            m_readCycle.conclude(query, p.address, p.identity, p.failCount, reading);
        p.failCount = read.failCount;
        if (read.status == ReadStatus::Off) {
            p.on = false;
            // Cleared so that anyOffByClient() does not keep the poll waiting for a client over a
            // probe that its failures switched off.
            p.offByClient = false;
            QString told = QStringLiteral("%1 switched off after %2 failed reads in a row")
                               .arg(TwoDigitAddress(p.address))
                               .arg(p.failCount);
            // With no retry time the probe stays out of m_switchedOff, which lets run() end with
            // AllOff once nothing else may come back.
            if (m_arguments.recovery.retryOff.count() > 0) {
                m_switchedOff.switchedOff(p.address, m_setup.link.clock.now());
                told += QStringLiteral("; on again in %1")
                            .arg(RetryOffText(m_arguments.recovery.retryOff));
            }
            m_setup.tell(told);
        }
        for (ReadingOutput* output : m_setup.outputs)
            output->levelRead(read);
        // A reply still on its way must not complete the next probe's query.
        if (!reading)
            SettleAfterFailedRead(m_setup.link, query.asked);
    }

    void noticeLostPort() {
        if (!m_setup.link.port.takeLost())
            return;
        if (!m_arguments.recovery.reconnect) {
            m_setup.tell(QStringLiteral("the port was lost; no probe can answer now"));
            return;
        }
        m_setup.tell(QStringLiteral("the port was lost; waiting for it to come back"));
        // The probes stay on here and go off through their failed reads. This flag then keeps
        // run() from ending with AllOff, and m_resume holds those to switch on again; ones already
        // off at this moment are left out.
        m_awaitingPort = true;
        m_resume.clear();
        for (const Probe& p : m_probes)
            if (p.on)
                m_resume.push_back(p.address);
    }

    const PollSetup& m_setup;
    const PollArguments& m_arguments;
    ReadCycle m_readCycle;
    std::vector<Probe> m_probes;
    Clock::Duration m_roundStart{};
    SwitchedOffProbes m_switchedOff;
    bool m_awaitingPort = false;
    std::vector<int> m_resume; // the probes polled when the port went
    bool m_scanning = false;   // the identity pass runs
};

} // namespace

PollEnd Poll(const PollSetup& setup, const PollArguments& arguments) {
    return PollRun(setup, arguments).run();
}

} // namespace probe
