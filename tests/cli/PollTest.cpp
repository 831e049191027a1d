// probe-cli's poll on a scripted port and a manual clock: the queries in their order, the rows
// it hands on, the pace of the rounds, the switch-off rule and the stop.
#include "cli/Poll.h"

#include "FakePort.h"
#include "Frames.h"
#include "LevelReplies.h"
#include "ManualClock.h"
#include "ManualWallClock.h"
#include "QStringPrinting.h"
#include "ScriptedContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// A stop that comes when the test says: after so many reads, or during the pause.
class ScriptedStop final : public StopRequest {
  public:
    explicit ScriptedStop(ManualClock& clock) : m_clock(clock) {}
    bool requested() override { return m_stopped || (m_after && m_reads >= *m_after); }
    void sleepFor(Clock::Duration d) override {
        sleeps.push_back(d);
        if (onSleep)
            onSleep();
        if (m_duringSleep) {
            m_clock.advance(d / 3);
            m_stopped = true;
        } else {
            m_clock.sleepFor(d);
        }
    }
    void afterReads(int n) { m_after = n; }
    void duringSleep() { m_duringSleep = true; }
    void countRead() { ++m_reads; }
    std::vector<Clock::Duration> sleeps;
    std::function<void()> onSleep; // what happens meanwhile (a device that comes back)

  private:
    ManualClock& m_clock;
    std::optional<int> m_after;
    int m_reads = 0;
    bool m_duringSleep = false;
    bool m_stopped = false;
};

class Collected final : public ReadingOutput {
  public:
    explicit Collected(ScriptedStop& stop) : m_stop(stop) {}
    void levelRead(const LevelRead& read) override {
        reads.push_back(read);
        m_stop.countRead();
    }
    void scanStarted() override { ++scansStarted; }
    void scanEnded(const std::vector<ScannedProbe>& probes) override {
        scans.push_back(probes);
        readsBeforeScan = reads.size();
    }
    void pollingSwitched(int address, bool on) override {
        switched.push_back({address, on, reads.size()});
    }
    struct Switch {
        int address;
        bool on;
        std::size_t afterReads;
        bool operator==(const Switch&) const = default;
    };
    std::vector<Switch> switched;
    int scansStarted = 0;
    std::vector<LevelRead> reads;
    std::vector<std::vector<ScannedProbe>> scans;
    std::size_t readsBeforeScan = 0;

  private:
    ScriptedStop& m_stop;
};

// Probes that answer 5 ms after each query; an address without an entry stays silent.
struct Bus {
    std::map<int, QByteArray> identity; // the reply text before "*"
    std::map<int, float> value;
};

class PollOnAScriptedLine : public testing::Test {
  protected:
    void answer(const Bus& bus) {
        m_port.setResponder([bus](const QByteArray& frame) -> std::vector<FakePort::Piece> {
            const int a = frame.mid(1, 2).toInt();
            if (frame.endsWith("?v*") && bus.identity.count(a))
                return {{5ms, bus.identity.at(a) + '*'}};
            if (frame.endsWith("?T*") && bus.value.count(a))
                return {{5ms, LevelReply(bus.value.at(a))}};
            return {};
        });
    }
    PollEnd poll(std::vector<int> addresses, std::optional<long long> rounds,
                 std::chrono::milliseconds interval = 0ms, PollControl* control = nullptr) {
        m_port.setPortOpen(true);
        PollArguments arguments;
        arguments.addresses = std::move(addresses);
        arguments.rounds = rounds;
        arguments.interval = interval;
        arguments.recovery = m_recovery;
        PollSetup setup{
            {m_port, m_clock}, m_wall, LevelValue,
            {&m_out},          m_stop, [this](const QString& text) { told.push_back(text); }};
        setup.readContext = m_context;
        setup.control = control;
        return Poll(setup, arguments);
    }
    // When each level query of address a went out.
    std::vector<Clock::Duration> levelQueries(int a) const {
        std::vector<Clock::Duration> at;
        const QByteArray frame = Frame(a, "?T");
        for (const FakePort::Event& e : m_port.events())
            if (e.kind == FakePort::Event::Output && e.bytes == frame)
                at.push_back(e.at);
        return at;
    }
    std::vector<ReadStatus> statuses(int a) const {
        std::vector<ReadStatus> s;
        for (const LevelRead& r : m_out.reads)
            if (r.address == a)
                s.push_back(r.status);
        return s;
    }

    ManualClock m_clock;
    FakePort m_port{m_clock};
    ManualWallClock m_wall{m_clock};
    ScriptedStop m_stop{m_clock};
    Collected m_out{m_stop};
    ReadContextSource* m_context = nullptr;
    LineRecovery m_recovery;
    std::vector<QString> told;
};

TEST_F(PollOnAScriptedLine, AsksEachIdentityOnceThenReadsTheAddressesInTurn) {
    answer({{{3, "  FT71W 0303 "}, {5, "ACK#FT71W 0505"}}, {{3, 12.5f}, {5, -0.25f}}});
    EXPECT_EQ(poll({5, 3}, 3), PollEnd::Rounds);

    const std::vector<QByteArray> frames = {"#05?v*", "#03?v*", "#05?T*", "#03?T*",
                                            "#05?T*", "#03?T*", "#05?T*", "#03?T*"};
    EXPECT_EQ(m_port.frames(), frames);
    ASSERT_EQ(m_out.reads.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        const LevelRead& r = m_out.reads[k];
        const bool five = k % 2 == 0;
        EXPECT_EQ(r.address, five ? 5 : 3);
        EXPECT_EQ(r.identity, five ? "FT71W 0505" : "FT71W 0303"); // lead-in gone, trimmed
        EXPECT_EQ(r.status, ReadStatus::Good);
        EXPECT_EQ(r.value, five ? -0.25f : 12.5f);
        EXPECT_EQ(r.failCount, 0);
    }
    // Each read is stamped when its reply was in: 5 ms after the query.
    const std::vector<Clock::Duration> asked = levelQueries(3);
    EXPECT_EQ(m_out.reads[5].ended, ManualWallClock::at(asked[2] + 5ms));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(m_stop.sleeps.empty()) << "no interval, no pause";
}

// The console's read cycle makes probe-cli's reads too: numbered through the run, stamped when
// the frame left, the context taken then (a change 2 ms into the first query, before its reply,
// counts from the second).
TEST_F(PollOnAScriptedLine, EveryReadIsNumberedAndTakesItsContextAsItsFrameLeaves) {
    ScriptedContext context(m_clock);
    m_context = &context;
    bool first = true;
    m_port.setResponder([&](const QByteArray& frame) -> std::vector<FakePort::Piece> {
        if (frame.endsWith("?v*"))
            return {{5ms, "P*"}};
        if (frame != "#03?T*")
            return {}; // 05 never answers a level query
        if (std::exchange(first, false))
            m_port.happen(2ms, [&context] { context.change(); });
        return {{5ms, LevelReply(1)}};
    });
    EXPECT_EQ(poll({3, 5}, 2), PollEnd::Rounds);

    std::vector<Clock::Duration> left;
    for (const FakePort::Event& e : m_port.events())
        if (e.kind == FakePort::Event::Output && e.bytes.endsWith("?T*"))
            left.push_back(e.at);
    ASSERT_EQ(left.size(), 4u);
    ASSERT_EQ(m_out.reads.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const LevelRead& r = m_out.reads[k];
        EXPECT_EQ(r.sequence, k + 1);
        EXPECT_EQ(r.status, k % 2 == 0 ? ReadStatus::Good : ReadStatus::Failed);
        EXPECT_EQ(r.left.monotonic, left[k]);
        EXPECT_EQ(r.left.wall, ManualWallClock::at(left[k]));
        EXPECT_EQ(r.context.frequencyHz, ScriptedContext::FrequencyOf(k == 0 ? 0 : 1)) << k;
    }
    EXPECT_EQ(context.taken,
              (std::vector<ScriptedContext::Taken>{
                  {left[0], 3, 0}, {left[1], 5, 1}, {left[2], 3, 1}, {left[3], 5, 1}}));
}

// The identity pass is probe-cli's scan: the outputs hear of it once, before the first read,
// every address in the order polled, a silent one with no identity.
TEST_F(PollOnAScriptedLine, TellsTheOutputsTheAddressesItPollsBeforeTheFirstRead) {
    answer({{{3, "FT71W 0303"}}, {{3, 1}}});
    EXPECT_EQ(poll({5, 3}, 2), PollEnd::Rounds);
    ASSERT_EQ(m_out.scans.size(), 1u);
    EXPECT_EQ(m_out.readsBeforeScan, 0u);
    const std::vector<ScannedProbe>& scanned = m_out.scans[0];
    ASSERT_EQ(scanned.size(), 2u);
    EXPECT_EQ(scanned[0].address, 5);
    EXPECT_EQ(scanned[0].identity, "");
    EXPECT_EQ(scanned[1].address, 3);
    EXPECT_EQ(scanned[1].identity, "FT71W 0303");
}

TEST_F(PollOnAScriptedLine, ARoundStartsNoSoonerThanTheIntervalAfterTheOneBefore) {
    // Two quick probes, then a silent one whose 300 ms limit makes one round longer than the
    // interval: the round after it starts at once.
    answer({{{3, "A"}, {5, "B"}, {7, "C"}}, {{3, 1}, {5, 2}}});
    EXPECT_EQ(poll({3, 5}, 3, 100ms), PollEnd::Rounds);
    const std::vector<Clock::Duration> starts = levelQueries(3);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], 100ms);
    EXPECT_EQ(starts[2] - starts[1], 100ms);

    m_port.setPortOpen(false);
    m_port.clearRecord();
    EXPECT_EQ(poll({7, 3}, 3, 100ms), PollEnd::Rounds);
    const std::vector<Clock::Duration> seven = levelQueries(7);
    const std::vector<Clock::Duration> three = levelQueries(3);
    ASSERT_EQ(seven.size(), 3u);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_GT(three[0] - seven[0], 300ms); // the silent probe's limit passed, strictly
    EXPECT_EQ(seven[1], three[0] + 5ms) << "no pause after a round longer than the interval";
}

TEST_F(PollOnAScriptedLine, TheFourthFailedReadInARowSwitchesAProbeOffForTheRestOfTheRun) {
    answer({{{3, "FT71W 0303"}}, {{3, 1.5f}}}); // 07 stays silent, identity included
    EXPECT_EQ(poll({3, 7}, 6), PollEnd::Rounds);
    using S = ReadStatus;
    EXPECT_EQ(statuses(7), (std::vector<S>{S::Failed, S::Failed, S::Failed, S::Off}));
    EXPECT_EQ(statuses(3), std::vector<S>(6, S::Good));
    EXPECT_EQ(levelQueries(7).size(), 4u) << "not asked again once off";
    std::vector<int> failCounts;
    for (const LevelRead& r : m_out.reads)
        if (r.address == 7) {
            failCounts.push_back(r.failCount);
            EXPECT_EQ(r.identity, "");
        }
    EXPECT_EQ(failCounts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(told, (std::vector<QString>{"no identity from 07; its rows have none",
                                          "07 switched off after 4 failed reads in a row"}));
}

TEST_F(PollOnAScriptedLine, AGoodReadStartsTheCountOfFailuresAgain) {
    // Answers only the fourth query of every eight: three failures, a reading, then four more.
    int queries = 0;
    m_port.setResponder([&](const QByteArray& frame) -> std::vector<FakePort::Piece> {
        if (frame.endsWith("?v*"))
            return {{5ms, "P*"}};
        return ++queries % 8 == 4 ? std::vector<FakePort::Piece>{{5ms, LevelReply(9)}}
                                  : std::vector<FakePort::Piece>{};
    });
    EXPECT_EQ(poll({4}, std::nullopt), PollEnd::AllOff);
    using S = ReadStatus;
    EXPECT_EQ(statuses(4), (std::vector<S>{S::Failed, S::Failed, S::Failed, S::Good, S::Failed,
                                           S::Failed, S::Failed, S::Off}));
}

TEST_F(PollOnAScriptedLine, EveryProbeOffEndsThePollUnlessItsLastRoundWasDueAnyway) {
    answer({});
    EXPECT_EQ(poll({7, 8}, std::nullopt), PollEnd::AllOff);
    EXPECT_EQ(m_out.reads.size(), 8u);

    m_port.setPortOpen(false);
    m_out.reads.clear();
    EXPECT_EQ(poll({7}, 4), PollEnd::Rounds);
    EXPECT_EQ(m_out.reads.size(), 4u);
}

TEST_F(PollOnAScriptedLine, AStopEndsThePollBetweenTwoReads) {
    answer({{{3, "A"}, {5, "B"}}, {{3, 1}, {5, 2}}});
    m_stop.afterReads(3);
    EXPECT_EQ(poll({3, 5}, std::nullopt), PollEnd::Stopped);
    EXPECT_EQ(m_out.reads.size(), 3u);
    const std::vector<QByteArray> frames = {"#03?v*", "#05?v*", "#03?T*", "#05?T*", "#03?T*"};
    EXPECT_EQ(m_port.frames(), frames);
}

TEST_F(PollOnAScriptedLine, AStopEndsThePauseBetweenRoundsAtOnce) {
    answer({{{3, "A"}}, {{3, 1}}});
    m_stop.duringSleep();
    EXPECT_EQ(poll({3}, std::nullopt, std::chrono::hours(1)), PollEnd::Stopped);
    EXPECT_EQ(m_out.reads.size(), 1u);
    ASSERT_EQ(m_stop.sleeps.size(), 1u);
    EXPECT_EQ(m_stop.sleeps[0], std::chrono::hours(1) - 5ms); // the rest of the interval
}

TEST_F(PollOnAScriptedLine, ALostPortIsToldOnceAndItsProbesGoOff) {
    answer({{{3, "A"}, {5, "B"}}, {{3, 1}, {5, 2}}});
    m_port.loseAfterWrites(3); // the identities and one reading
    EXPECT_EQ(poll({3, 5}, std::nullopt), PollEnd::AllOff);
    using S = ReadStatus;
    EXPECT_EQ(statuses(3), (std::vector<S>{S::Good, S::Failed, S::Failed, S::Failed, S::Off}));
    EXPECT_EQ(statuses(5), (std::vector<S>{S::Failed, S::Failed, S::Failed, S::Off}));
    EXPECT_EQ(std::count(told.begin(), told.end(), "the port was lost; no probe can answer now"),
              1);
}

// The recovery, as the console has it: a silent address asked up to its tries.
TEST_F(PollOnAScriptedLine, ASilentAddressIsAskedForItsIdentityUpToItsTries) {
    m_recovery.identityTries = 3;
    int asked05 = 0;
    m_port.setResponder([&](const QByteArray& frame) -> std::vector<FakePort::Piece> {
        if (frame == "#05?v*" && ++asked05 == 2)
            return {{5ms, "FT71W 0505*"}};
        return {};
    });
    EXPECT_EQ(poll({5, 7}, 1), PollEnd::Rounds);
    const std::vector<QByteArray> frames = {"#05?v*", "#05?v*", "#07?v*", "#07?v*",
                                            "#07?v*", "#05?T*", "#07?T*"};
    EXPECT_EQ(m_port.frames(), frames);
    EXPECT_EQ(m_out.scans.at(0).at(0).identity, "FT71W 0505");
    EXPECT_EQ(told, std::vector<QString>{"no identity from 07 in 3 tries; its rows have none"});
}

// A probe switched off by its failures is asked again once the retry time is up, and every
// probe off does not end the poll while one may come back: it looks once a second meanwhile.
TEST_F(PollOnAScriptedLine, AProbeSwitchedOffIsSwitchedOnAgainAfterTheRetryTime) {
    m_recovery.retryOff = 10s;
    answer({{{3, "A"}}, {}}); // 03 never gives a reading
    m_stop.afterReads(6);
    EXPECT_EQ(poll({3}, std::nullopt), PollEnd::Stopped);
    using S = ReadStatus;
    EXPECT_EQ(statuses(3),
              (std::vector<S>{S::Failed, S::Failed, S::Failed, S::Off, S::Failed, S::Failed}));
    const std::vector<Clock::Duration> asked = levelQueries(3);
    ASSERT_EQ(asked.size(), 6u);
    // Off as its fourth query's 0.3 s ran out; asked again 10 s later, at the look that found it
    // due.
    EXPECT_GE(asked[4] - asked[3], 10s + 300ms);
    EXPECT_LE(asked[4] - asked[3], 10s + 400ms);
    for (const Clock::Duration look : m_stop.sleeps)
        EXPECT_LE(look, 1s);
    EXPECT_EQ(told, (std::vector<QString>{
                        "03 switched off after 4 failed reads in a row; on again in 10 s",
                        "03 switched on again after 10 s"}));
}

// The port goes after the third frame and its device with it; the poll tries it once a second,
// and when it is back both probes are polled again.
TEST_F(PollOnAScriptedLine, ALostPortIsOpenedAgainWhenItsDeviceIsBack) {
    m_recovery.reconnect = true;
    answer({{{3, "A"}, {5, "B"}}, {{3, 1}, {5, 2}}});
    m_port.loseAfterWrites(3);
    m_port.happen(1ms, [this] { m_port.setMissing({1}); }); // gone with the line, once open
    int looks = 0;
    m_stop.onSleep = [&] {
        if (++looks == 3)
            m_port.setMissing({});
    };
    m_stop.afterReads(12);
    EXPECT_EQ(poll({3, 5}, std::nullopt), PollEnd::Stopped);
    using S = ReadStatus;
    EXPECT_EQ(statuses(3),
              (std::vector<S>{S::Good, S::Failed, S::Failed, S::Failed, S::Off, S::Good, S::Good}));
    EXPECT_EQ(statuses(5).back(), S::Good);
    EXPECT_EQ(looks, 3) << "opened at the first look after its device came back";
    EXPECT_GE(m_port.openAttempts().size(), 1u + 3u + 1u) << "tried at each look meanwhile";
    // The line went with 05's first query, so 05 is off first.
    EXPECT_EQ(told, (std::vector<QString>{"the port was lost; waiting for it to come back",
                                          "05 switched off after 4 failed reads in a row",
                                          "03 switched off after 4 failed reads in a row",
                                          "the port is back; 2 probe(s) polled again"}));
}

// A client of the instrument server switches the poll's probes: the call waits until the poll
// takes it, before its next query, so that it never meets a query half done.
class ClientCalls {
  public:
    // Calls from a thread of its own, as a client's would come, and returns once the call waits.
    void route(PollControl& control, std::vector<int> addresses, bool on) {
        const int call = static_cast<int>(m_threads.size());
        m_threads.emplace_back([&control, addresses, on, call, this] {
            const RouteOutcome outcome =
                control.route(addresses, on, {std::chrono::steady_clock::now() + 60s, nullptr});
            std::lock_guard lock(m_mutex);
            outcomes[call] = outcome;
        });
        while (control.waiting() == 0)
            std::this_thread::yield();
    }
    // Waits for the calls' answers.
    void join() {
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
    }
    ~ClientCalls() { join(); }
    std::map<int, RouteOutcome> outcomes; // by call, in the order made

  private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

TEST_F(PollOnAScriptedLine, AClientSwitchesProbesOffAndOnBetweenQueries) {
    PollControl control;
    ClientCalls client;
    int asked = 0;
    m_port.setResponder([&](const QByteArray& frame) -> std::vector<FakePort::Piece> {
        if (frame.endsWith("?v*"))
            return {{5ms, "P*"}};
        if (frame == "#02?T*" && ++asked == 2)
            client.route(control, {3}, false); // while 02 is asked in the second round
        if (frame == "#02?T*" && asked == 3)
            client.route(control, {3, 9}, true); // 09 is none of its probes: nothing changes
        if (frame == "#02?T*" && asked == 4)
            client.route(control, {3}, true);
        return {{5ms, LevelReply(1)}};
    });
    EXPECT_EQ(poll({2, 3}, 5, 0ms, &control), PollEnd::Rounds);
    EXPECT_EQ(m_port.frames(),
              (std::vector<QByteArray>{"#02?v*", "#03?v*", "#02?T*", "#03?T*", "#02?T*", "#02?T*",
                                       "#02?T*", "#03?T*", "#02?T*", "#03?T*"}));
    using Switch = Collected::Switch;
    EXPECT_EQ(m_out.switched, (std::vector<Switch>{{3, false, 3}, {3, true, 5}}));
    client.join();
    EXPECT_EQ(client.outcomes, (std::map<int, RouteOutcome>{{0, RouteOutcome::Switched},
                                                            {1, RouteOutcome::NotListed},
                                                            {2, RouteOutcome::Switched}}));
    EXPECT_EQ(m_out.scansStarted, 1);
}

// Every probe off and one of them a client's doing: the poll waits for a client to switch one on
// again (or for a stop) instead of ending. A switch during the identity pass is a scan's: none.
TEST_F(PollOnAScriptedLine, EveryProbeOffByAClientLeavesThePollWaiting) {
    PollControl control;
    ClientCalls client;
    m_port.setResponder([&](const QByteArray& frame) -> std::vector<FakePort::Piece> {
        if (frame == "#02?v*")
            client.route(control, {2}, false);
        if (frame.endsWith("?v*"))
            return {{5ms, "P*"}};
        if (frame == "#02?T*")
            client.route(control, {2, 3}, false);
        return {{5ms, LevelReply(1)}};
    });
    m_stop.duringSleep();
    EXPECT_EQ(poll({2, 3}, std::nullopt, 0ms, &control), PollEnd::Stopped);
    EXPECT_EQ(m_port.frames(), (std::vector<QByteArray>{"#02?v*", "#03?v*", "#02?T*"}));
    EXPECT_EQ(m_out.switched, (std::vector<Collected::Switch>{{2, false, 1}, {3, false, 1}}));
    client.join();
    EXPECT_EQ(client.outcomes, (std::map<int, RouteOutcome>{{0, RouteOutcome::ScanRunning},
                                                            {1, RouteOutcome::Switched}}));
}

} // namespace
