// The noisy line: probe-sim, run as its own program, gives a share of all replies a random fault
// (silence, replies 0.4 s late, split, garbled, extra bytes, floods) while the console polls on.
// At every event point of the loop the test compares what the console shows with what probe-sim
// logged as sent, checks the failure count of every probe that was asked, and keeps every probe
// switched on. The run lasts PROBE_SOAK_SECONDS (60 by default; `make soak` gives it ten minutes)
// and ends with the figures for the README.
#include "LampColours.h"
#include "LevelReplies.h"
#include "LineRig.h"
#include "QStringPrinting.h"
#include "SimProgram.h"
#include "WireLog.h"
#include "link/LevelDecoding.h"
#include "readings/ReadingText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kNotAsked = 0x123456; // the test's own mark: no query since it was set

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Resident memory of this process in kB.
long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A reply probe-sim logged as it went out.
struct Sent {
    int address;
    QByteArray bytes; // the whole reply (a flood only its first bytes)
    QByteArray fault; // "" for an intact reply in time
    long step;        // the event point before which it was logged
    // The reading it carries behind its "T"; a flood carries none, and a garbled reply has no "T".
    QByteArray value() const {
        return fault == "flood" || fault == "garbled" ? QByteArray() : bytes.mid(1, 4);
    }
};

struct Figures {
    long steps = 0;
    long queries = 0;                     // level queries probe-sim received
    std::map<QByteArray, long> faults;    // what probe-sim did to them
    long shown = 0;                       // good readings the console showed
    long failed = 0;                      // failed reads the console counted
    long switchedOff = 0;                 // probes switched off on their fourth failure
    long misattributed = 0;               // a reading sent, but for another query
    std::map<QByteArray, long> misCauses; // how that reading was sent
    long mixed = 0;                       // bytes of two replies that overlapped in one query
    long foreign = 0;                     // bytes that no reply carried: never allowed
    long countErrors = 0;                 // FailCount, lamp, box or caption against the rules
    long rssWarmKb = 0, rssMaxKb = 0, rssEndKb = 0;
};

// Checks the console at each of its event points against probe-sim's log.
class LedgerCheck {
  public:
    LedgerCheck(ConsoleUnderTest& under, const QString& logPath, const QString& ledgerPath)
        : m_state(under.state), m_form(under.form), m_console(under.console),
          m_scratchPath(under.scratchPath()), m_log(logPath), m_ledger(ledgerPath) {
        const ConsoleState& state = m_state;
        Form1& form = m_form;
        m_ledger.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        for (int a = 1; a < kDeviceEntries; ++a)
            if (state.Devices[a].Polling != 0)
                m_slotAddress[state.Devices[a].Slot] = a;
        for (const auto& [slot, address] : m_slotAddress)
            form.setPnlFlagBackColor(slot, kNotAsked);
    }

    void step() {
        ++f.steps;
        readLog();
        for (const auto& [slot, address] : m_slotAddress)
            checkSlot(slot, address);
    }

    Figures f;
    std::vector<std::string> problems; // the first few, for the failure message

  private:
    void readLog() {
        for (const WireLine& line : m_log.newLines()) {
            const auto note = ParseLevelNote(line.note);
            if (!note)
                continue;
            if (line.kind == WireLine::Kind::Received) {
                ++f.queries;
                if (note->dropped)
                    ++f.faults["dropped"];
                if (!note->fault.isEmpty())
                    ++f.faults[note->fault];
            } else if (line.kind == WireLine::Kind::Sent) {
                m_sent.push_back({note->address, line.bytes, note->fault, f.steps});
                if (m_sent.size() > 2000)
                    m_sent.pop_front();
            }
        }
    }

    void checkSlot(int slot, int address) {
        DeviceRec& e = m_state.Devices[address];
        const std::uint32_t lamp = m_form.pnlFlagBackColor(slot);
        if (lamp == kNotAsked)
            return;
        if (lamp == kGrey) {
            ++f.shown;
            expect(e.FailCount == 0, address, "a good read leaves FailCount at 0");
            // The scratch file holds the four bytes of the reading just shown.
            QFile scratch(m_scratchPath);
            const QByteArray bytes = scratch.open(QIODevice::ReadOnly) ? scratch.read(4) : "";
            expect(bytes.size() == 4 &&
                       m_form.pnlFieldCaption(slot) ==
                           ReadingText(LevelValue(bytes), QString::fromLatin1(e.Unit)),
                   address, "the panel shows the bytes of the scratch file");
            note(address, bytes.toHex(' ') + "  " + classify(address, bytes));
            m_failCount[address] = 0;
        } else if (lamp == kRed) {
            ++f.failed;
            note(address, "failed, FailCount " + QByteArray::number(e.FailCount));
            expect(e.FailCount == m_failCount[address] + 1, address, "a failed read counts one");
            if (e.FailCount > 3) {
                expect(e.Polling == 0 && !m_form.chkMeterValue(slot), address,
                       "the fourth failure switches the probe off");
                ++f.switchedOff;
                // The operator ticks the box again.
                m_form.setChkMeterValue(slot, true);
                m_console.ChkMeterClick(slot, true);
                expect(e.Polling != 0 && e.FailCount == 0, address, "ticking switches it on");
            } else {
                expect(e.Polling != 0, address, "fewer than four failures keep the probe on");
            }
            m_failCount[address] = e.FailCount;
        } else {
            expect(false, address, "lamp neither grey nor red after the query");
        }
        m_form.setPnlFlagBackColor(slot, kNotAsked);
    }

    // Right: this probe sent these bytes since the last event point, and not as a late answer to
    // an earlier query. Misattributed: a probe sent them, but for another query. Mixed: the first
    // bytes come from one reply and the rest from another that arrived during the same query.
    QByteArray classify(int address, const QByteArray& shown) {
        const Sent* match = nullptr;
        for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it) {
            if (it->value() != shown)
                continue;
            if (it->address == address && it->step == f.steps && it->fault != "late")
                return "right";
            if (!match)
                match = &*it;
        }
        if (match) {
            ++f.misattributed;
            const QByteArray how = match->fault.isEmpty() ? QByteArray("in time") : match->fault;
            const QByteArray cause =
                (match->address == address ? "same probe, " : "other probe, ") + how;
            ++f.misCauses[cause];
            return "misattributed: sent by " + QByteArray::number(match->address) + ", " + how;
        }
        for (qsizetype cut = 1; cut < shown.size(); ++cut) {
            if (overlapped(shown.left(cut), shown.mid(cut))) {
                ++f.mixed;
                return "mixed";
            }
        }
        ++f.foreign;
        problem(address,
                "shows bytes " + shown.toHex(' ').toStdString() + " that no reply carried");
        return "FOREIGN";
    }

    // The console's side of the ledger, one line per query it made.
    void note(int address, const QByteArray& what) {
        m_ledger.write(QByteArray::number(f.steps) + ' ' + QByteArray::number(address) + ' ' +
                       what + '\n');
    }

    // The first bytes follow the "T" of one reply and the rest begin another reply that came in
    // between, both logged since the event point before last.
    bool overlapped(const QByteArray& head, const QByteArray& tail) const {
        for (auto x = m_sent.rbegin(); x != m_sent.rend() && x->step >= f.steps - 1; ++x) {
            if (!x->bytes.startsWith('T') || x->bytes.mid(1, head.size()) != head)
                continue;
            for (auto y = m_sent.rbegin(); y != m_sent.rend() && y->step >= f.steps - 1; ++y)
                if (y != x && y->bytes.startsWith(tail))
                    return true;
        }
        return false;
    }

    void expect(bool ok, int address, const char* rule) {
        if (ok)
            return;
        ++f.countErrors;
        problem(address, rule);
    }
    void problem(int address, const std::string& what) {
        if (problems.size() < 20)
            problems.push_back("step " + std::to_string(f.steps) + ", address " +
                               std::to_string(address) + ": " + what);
    }

    ConsoleState& m_state;
    Form1& m_form;
    Console& m_console;
    QString m_scratchPath;
    WireLogReader m_log;
    QFile m_ledger;
    std::map<int, int> m_slotAddress;
    std::map<int, int> m_failCount;
    std::deque<Sent> m_sent;
};

void Print(const Figures& f, int seconds, double chaos, int seed) {
    std::printf("[reliability] noisy line: %d s, chaos %.2f, seed %d\n", seconds, chaos, seed);
    std::printf("[reliability]   level queries %ld, faults injected:", f.queries);
    long injected = 0;
    for (const auto& [kind, n] : f.faults) {
        std::printf(" %s %ld", kind.constData(), n);
        injected += n;
    }
    std::printf(" (%ld in all)\n", injected);
    std::printf("[reliability]   readings shown %ld, failed reads %ld, switched off %ld\n", f.shown,
                f.failed, f.switchedOff);
    std::printf("[reliability]   misattributed %ld (%.3f %% of readings shown):", f.misattributed,
                f.shown ? 100.0 * f.misattributed / f.shown : 0.0);
    for (const auto& [cause, n] : f.misCauses)
        std::printf(" [%s] %ld", cause.constData(), n);
    std::printf(
        "\n[reliability]   mixed from two overlapping replies %ld (%.3f %%), bytes no reply "
        "carried %ld, count errors %ld\n",
        f.mixed, f.shown ? 100.0 * f.mixed / f.shown : 0.0, f.foreign, f.countErrors);
    std::printf("[reliability]   memory after warm-up %ld kB, highest %ld kB, at the end %ld kB\n",
                f.rssWarmKb, f.rssMaxKb, f.rssEndKb);
    std::fflush(stdout);
}

TEST(NoisyLine, EveryReadingShownWasSentAndEveryFailureCounted) {
    const int seconds = EnvInt("PROBE_SOAK_SECONDS", 60);
    const int seed = EnvInt("PROBE_SOAK_SEED", 1);
    const double chaos = 0.3;

    WorkDir work;
    const bool paced = EnvInt("PROBE_SOAK_PACE", 0) != 0;
    QStringList options = {"--chaos", QString::number(chaos), "--seed", QString::number(seed)};
    if (paced)
        options << "--pace";
    // Six probes with readings far apart, so that a reading tells which probe sent it, and each
    // with its own reply delay.
    const int addresses[] = {2, 3, 5, 6, 8, 9};
    const int delaysMs[] = {0, 5, 15, 0, 30, 10};
    QStringList probes;
    for (int i = 0; i < 6; ++i)
        probes << QStringLiteral("%1,value=sine:amp=40,period=%2s,offset=%3,delay=%4ms")
                      .arg(addresses[i], 2, 10, QLatin1Char('0'))
                      .arg(7 + 2 * i)
                      .arg(100 * addresses[i])
                      .arg(delaysMs[i]);
    // As a program of its own, so that its logs do not count in the console's memory.
    SimProgram sim(work.path(), probes, options);
    ASSERT_TRUE(sim.started());
    const QString& log = sim.logPath;

    const PortMap ports = OnlyPort(1, sim.link, work.path());
    SerialCommPort port(ports);
    SteadyClock clock;
    ConsoleUnderTest under(port, clock, ports);
    Form1& form = under.form;
    Console& console = under.console;
    RecordingUi& ui = under.ui;
    console.Load(QString());
    ASSERT_TRUE(port.portOpen());

    // Identity replies may go silent too: scan until every probe has its panel.
    form.setMasked1Text(0, "01");
    form.setMasked1Text(1, "10");
    for (int i = 0; i < 10 && form.statusText() != "Found  6 Device(s)" + QString(20, ' '); ++i)
        console.CmdStartClick();
    ASSERT_EQ(form.statusText(), "Found  6 Device(s)" + QString(20, ' '));

    const QString ledger = QString::fromStdString(work.file("console.ledger"));
    LedgerCheck check(under, log, ledger);
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 warmUpMs = std::min(60, seconds / 3) * 1000;
    qint64 nextSample = warmUpMs;
    QTimer eventPoint;
    QObject::connect(&eventPoint, &QTimer::timeout, [&] {
        check.step();
        if (elapsed.elapsed() >= nextSample) {
            const long kb = ResidentKb();
            if (check.f.rssWarmKb == 0)
                check.f.rssWarmKb = kb;
            check.f.rssMaxKb = std::max(check.f.rssMaxKb, kb);
            nextSample += 5000;
        }
        if (elapsed.elapsed() >= seconds * 1000LL) {
            eventPoint.stop();
            for (int k = 0; k < 6; ++k)
                console.ChkMeterClick(k, false);
        }
    });
    eventPoint.start(0);
    console.TimerLevTimer();
    check.step();
    check.f.rssEndKb = ResidentKb();

    Print(check.f, seconds, chaos, seed);
    // Both sides of the ledger, for a person to read.
    if (const QString keep = qEnvironmentVariable("PROBE_SOAK_KEEP"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(keep + "/sim.log");
        QFile::remove(keep + "/console.ledger");
        QFile::copy(log, keep + "/sim.log");
        QFile::copy(ledger, keep + "/console.ledger");
    }
    std::string problems;
    for (const std::string& p : check.problems)
        problems += "\n  " + p;
    EXPECT_EQ(check.f.foreign, 0) << problems;
    EXPECT_EQ(check.f.countErrors, 0) << problems;
    EXPECT_TRUE(ui.notices.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_GT(check.f.shown, seconds); // the loop kept polling
    // A guard against regressions: a console that stopped letting the line settle after a failed
    // read would show a late reply as the next probe's reading (more than 5 % of all); what is left
    // are replies that a loaded machine delays past 0.5 s.
    if (!paced) {
        EXPECT_LE(100 * (check.f.misattributed + check.f.mixed), 3 * check.f.shown);
    }
    EXPECT_LT(check.f.rssMaxKb - check.f.rssWarmKb, 1024) << "memory grew after warm-up";
}

} // namespace
