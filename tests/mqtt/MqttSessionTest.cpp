// The publisher's session without a network: the queue, the window, the order across a
// reconnection, the attempts and their waits, the notices, and the end, on a clock of the test's.
#include "mqtt/MqttSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace probe;
using namespace std::chrono_literals;

namespace {

const std::string kStatus = "lab/status";

// A session and what it asked the carrier to do, on a clock the test moves.
struct SessionRig {
    MqttSession session{"mqtt://broker:1883", kStatus};
    MqttSession::Time now = MqttSession::Time{} + 1h;
    std::vector<MqttPublish> sent;         // everything handed to the network, in order
    std::vector<std::uint64_t> unanswered; // handed on, not yet acknowledged, in order
    std::vector<std::string> notices;
    int connects = 0;
    bool disconnected = false;

    SessionRig() { take(session.start(now)); }

    void take(MqttSteps steps) {
        EXPECT_FALSE(disconnected && (!steps.publish.empty() || steps.connect))
            << "a step after the goodbye";
        for (MqttPublish& p : steps.publish) {
            unanswered.push_back(p.id);
            sent.push_back(std::move(p));
        }
        connects += steps.connect ? 1 : 0;
        disconnected = disconnected || steps.disconnect;
        for (std::string& n : steps.notices)
            notices.push_back(std::move(n));
    }
    void pass(std::chrono::milliseconds d) {
        now += d;
        take(session.timePassed(now));
    }
    void read(int n, int probe = 1) {
        take(session.read({"lab/0" + std::to_string(probe), std::to_string(n)}, now));
    }
    void reads(int from, int to) {
        for (int n = from; n <= to; ++n)
            read(n);
    }
    // The attempt asked for last is taken by the broker.
    void connect() {
        ASSERT_GT(connects, 0) << "no attempt asked for";
        take(session.connected(now));
    }
    void fail(MqttTrouble trouble = MqttTrouble::Unreachable) {
        take(session.attemptFailed(trouble, "Connection refused", now));
    }
    void lose() { take(session.lost(now)); }
    // The broker acknowledges the oldest `count` messages handed on.
    void ack(std::size_t count = 1) {
        for (std::size_t i = 0; i < count && !unanswered.empty(); ++i) {
            const std::uint64_t id = unanswered.front();
            unanswered.erase(unanswered.begin());
            take(session.acknowledged(id, now));
        }
    }
    void ackAll() { ack(unanswered.size()); }
    // The payloads handed on, the status words as "<online>" / "<offline>".
    std::vector<std::string> payloads(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < sent.size(); ++i)
            out.push_back(sent[i].message.topic == kStatus ? "<" + sent[i].message.payload + ">"
                                                           : sent[i].message.payload);
        return out;
    }
};

std::vector<std::string> Numbers(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n)
        out.push_back(std::to_string(n));
    return out;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MqttSession, AFullQueueDropsTheOldestAndCountsThem) {
    SessionRig rig;
    rig.fail();
    const int reads = int(MqttSession::kQueueLimit) + 50;
    rig.reads(1, reads);
    EXPECT_EQ(rig.session.counts().reads, std::uint64_t(reads));
    EXPECT_EQ(rig.session.counts().dropped, 50u);
    EXPECT_TRUE(rig.sent.empty());

    rig.pass(1s);
    rig.take(rig.session.connected(rig.now));
    for (int turn = 0; turn < 400 && !rig.unanswered.empty(); ++turn)
        rig.ackAll();
    EXPECT_EQ(rig.payloads(), Joined({"<online>"}, Numbers(51, reads)));
    EXPECT_EQ(rig.session.counts().delivered, MqttSession::kQueueLimit);
    // The return tells what was lost meanwhile.
    ASSERT_EQ(rig.notices.size(), 2u);
    EXPECT_NE(rig.notices[1].find("50 readings were dropped"), std::string::npos) << rig.notices[1];
}

TEST(MqttSession, AtMostTheWindowIsUnacknowledgedAndEachAcknowledgementLetsOneMoreGo) {
    SessionRig rig;
    rig.connect();
    rig.ack(); // "online"
    rig.reads(1, 100);
    EXPECT_EQ(rig.unanswered.size(), std::size_t(MqttSession::kInFlight));
    rig.ack(5);
    EXPECT_EQ(rig.unanswered.size(), std::size_t(MqttSession::kInFlight));
    EXPECT_EQ(rig.payloads().back(), std::to_string(MqttSession::kInFlight + 5));
    while (!rig.unanswered.empty())
        rig.ackAll();
    EXPECT_EQ(rig.payloads(), Joined({"<online>"}, Numbers(1, 100)));
    EXPECT_EQ(rig.session.counts().delivered, 100u);
}

// The network resends what a lost connection left unacknowledged: nothing newer goes out on the
// new connection before those are acknowledged, so that a probe's readings keep their order.
TEST(MqttSession, AfterAReconnectionNothingNewerOvertakesTheResentReadings) {
    SessionRig rig;
    rig.connect();
    rig.ack();
    rig.reads(1, 40);
    rig.lose();
    rig.reads(41, 45);
    rig.pass(1s);
    const std::size_t before = rig.sent.size();
    rig.take(rig.session.connected(rig.now));
    EXPECT_EQ(rig.payloads(before), std::vector<std::string>{"<online>"});
    // The 32 left from before are acknowledged as the network resends them.
    std::vector<std::uint64_t> resent(rig.unanswered.begin(), rig.unanswered.end() - 1);
    const std::uint64_t online = rig.unanswered.back();
    rig.unanswered = {online};
    rig.ack();
    for (std::size_t i = 0; i < resent.size(); ++i) {
        EXPECT_EQ(rig.sent.size(), before + 1) << "a newer reading went out before the resent ones";
        rig.take(rig.session.acknowledged(resent[i], rig.now));
    }
    rig.ackAll();
    EXPECT_EQ(rig.payloads(before), Joined({"<online>"}, Numbers(33, 45)));
    EXPECT_EQ(rig.session.counts().delivered, 45u);
}

TEST(MqttSession, AttemptsWaitFromOneSecondDoublingAndOneSecondAfterALoss) {
    SessionRig rig;
    // When each attempt is asked for, in seconds from the start, as the broker keeps failing.
    std::vector<long> at{0};
    const auto start = rig.now;
    rig.fail();
    for (int step = 0; step < 80 * 10; ++step) {
        const int before = rig.connects;
        rig.pass(100ms);
        if (rig.connects > before) {
            at.push_back(
                long(std::chrono::duration_cast<std::chrono::seconds>(rig.now - start).count()));
            rig.fail();
        }
    }
    EXPECT_EQ(at, (std::vector<long>{0, 1, 3, 7, 15, 31, 61}));
    EXPECT_EQ(rig.session.counts().attempts, 7u);

    rig.pass(30s);
    rig.take(rig.session.connected(rig.now));
    rig.ack();
    rig.lose();
    const int before = rig.connects;
    rig.pass(900ms);
    EXPECT_EQ(rig.connects, before);
    rig.pass(100ms);
    EXPECT_EQ(rig.connects, before + 1);
    EXPECT_EQ(rig.session.nextDeadline(), rig.now + MqttSession::kAnswerLimit)
        << "an attempt is bounded";
}

TEST(MqttSession, EachOutageIsToldOnceAndItsEndOnce) {
    SessionRig rig;
    rig.connect();
    rig.ack();
    EXPECT_TRUE(rig.notices.empty()) << "a quiet start tells nothing";
    rig.lose();
    for (int i = 0; i < 4; ++i) {
        rig.pass(31s);
        rig.fail();
    }
    rig.pass(31s);
    rig.take(rig.session.connected(rig.now));
    EXPECT_EQ(rig.notices.size(), 1u) << "the return told before anything was carried";
    rig.ack();
    ASSERT_EQ(rig.notices.size(), 2u);
    EXPECT_NE(rig.notices[0].find("lost the connection to the broker at mqtt://broker:1883"),
              std::string::npos);
    EXPECT_NE(rig.notices[1].find("again"), std::string::npos);
}

// Silence is told within the answer limit: an attempt the broker never accepts (a silent network,
// or a broker that takes TCP and never answers), and a connection whose acknowledgements stop
// (packets that vanish). Each is given up (its socket closed) and tried again after the wait.
TEST(MqttSession, SilenceIsGivenUpAfterTenSecondsAndToldInWords) {
    enum class Broker { AcceptsLate, NeverAccepts, AcknowledgesSlowly, StopsAcknowledging, Idle };
    struct Case {
        const char* name;
        Broker broker;
        std::chrono::milliseconds givenUpAt; // from the start; -1: never in the minute
        const char* says;
    };
    const Case cases[] = {
        {"accepted after 9.9 s", Broker::AcceptsLate, -1ms, nullptr},
        {"never accepted", Broker::NeverAccepts, 10000ms,
         "cannot reach the broker at mqtt://broker:1883 (no answer to the connection within "
         "10 s)"},
        {"an acknowledgement every 9.9 s", Broker::AcknowledgesSlowly, -1ms, nullptr},
        {"acknowledgements stop at 5 s", Broker::StopsAcknowledging, 15000ms,
         "lost the connection to the broker at mqtt://broker:1883 (no acknowledgement within "
         "10 s)"},
        {"connected with nothing to carry", Broker::Idle, -1ms, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        const auto start = rig.now;
        if (c.broker != Broker::AcceptsLate && c.broker != Broker::NeverAccepts) {
            rig.connect();
            rig.ack();
        }
        std::chrono::milliseconds givenUpAt{-1};
        for (int tick = 1; tick <= 600 && givenUpAt.count() < 0; ++tick) {
            const auto since =
                std::chrono::duration_cast<std::chrono::milliseconds>(rig.now + 100ms - start);
            if (c.broker == Broker::AcknowledgesSlowly || c.broker == Broker::StopsAcknowledging)
                rig.read(tick);
            if (c.broker == Broker::AcknowledgesSlowly && since.count() % 9900 == 0)
                rig.ackAll();
            if (c.broker == Broker::StopsAcknowledging && since <= 5000ms)
                rig.ackAll();
            rig.now += 100ms;
            MqttSteps steps = rig.session.timePassed(rig.now);
            if (steps.drop)
                givenUpAt = since;
            rig.take(std::move(steps));
            if (c.broker == Broker::AcceptsLate && since == 9900ms) {
                rig.connect();
                rig.ack();
            }
        }
        EXPECT_EQ(givenUpAt.count(), c.givenUpAt.count());
        if (c.says) {
            ASSERT_EQ(rig.notices.size(), 1u);
            EXPECT_EQ(rig.notices[0].find(c.says), 6u) << rig.notices[0];
            // Tried again after the first wait.
            const int before = rig.connects;
            rig.pass(1s);
            EXPECT_EQ(rig.connects, before + 1);
        } else {
            EXPECT_TRUE(rig.notices.empty()) << rig.notices[0];
        }
    }
}

// A broker that accepts connections and drops each before it has carried anything is told once,
// and its return with the count; the waits between attempts grow meanwhile, as after failures.
TEST(MqttSession, AFlappingBrokerIsToldOnceAndItsReturnWithTheCount) {
    for (const bool quietStart : {true, false}) {
        SCOPED_TRACE(quietStart ? "flapping from the start" : "flapping after a lost connection");
        SessionRig rig;
        if (!quietStart) {
            rig.connect();
            rig.ack();
            rig.lose();
            rig.pass(1s);
        }
        std::vector<long> waits;
        for (int flap = 0; flap < 5; ++flap) {
            rig.connect();
            rig.lose();
            const int before = rig.connects;
            const auto lostAt = rig.now;
            while (rig.connects == before)
                rig.pass(100ms);
            waits.push_back(
                long(std::chrono::duration_cast<std::chrono::seconds>(rig.now - lostAt).count()));
        }
        // The wait after the lost connection was the first.
        EXPECT_EQ(waits, quietStart ? (std::vector<long>{1, 2, 4, 8, 16})
                                    : (std::vector<long>{2, 4, 8, 16, 30}));
        rig.connect();
        rig.ack();
        ASSERT_EQ(rig.notices.size(), quietStart ? 2u : 3u);
        EXPECT_NE(rig.notices[rig.notices.size() - 2].find(
                      "drops the connection right after accepting it"),
                  std::string::npos);
        EXPECT_NE(rig.notices.back().find("again; publishing goes on. The broker had dropped 5 "
                                          "connections right after accepting it."),
                  std::string::npos)
            << rig.notices.back();
    }
}

// The end, whatever the connection is doing: the queue first (up to 2 s), then "offline", then
// the goodbye once "offline" is acknowledged (or after 250 ms more); nothing after it.
TEST(MqttSession, TheEndSendsTheQueueThenOfflineThenTheGoodbye) {
    enum class Before {
        Connected,
        Frozen,
        Down,
        Connecting,
        ConnectingThenUp,
        ConnectingThenFails,
        LostInGoodbye
    };
    struct Case {
        const char* name;
        Before before;
        std::vector<std::string> published;  // after the end is asked
        std::chrono::milliseconds goodbyeAt; // from the end's asking
        std::size_t notices;
    };
    const Case cases[] = {
        {"connected, the broker answering", Before::Connected,
         Joined(Numbers(33, 40), {"<offline>"}), 30ms, 0},
        // Nothing is acknowledged: "offline" goes out at 2 s and waits 250 ms in vain.
        {"connected, the broker frozen", Before::Frozen, {"<offline>"}, 2250ms, 0},
        {"the broker down", Before::Down, {}, 0ms, 1},
        {"connecting, never answered", Before::Connecting, {}, 2000ms, 0},
        {"connecting, then accepted", Before::ConnectingThenUp,
         Joined(Joined({"<online>"}, Numbers(1, 40)), {"<offline>"}), 530ms, 0},
        {"connecting, then failed", Before::ConnectingThenFails, {}, 300ms, 1},
        {"connection lost while saying goodbye", Before::LostInGoodbye, {"<offline>"}, 10ms, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        if (c.before == Before::Down) {
            rig.fail();
        } else if (c.before == Before::Connecting || c.before == Before::ConnectingThenUp ||
                   c.before == Before::ConnectingThenFails) {
            // The first attempt is under way.
        } else {
            rig.connect();
            rig.ack();
        }
        rig.reads(1, c.before == Before::LostInGoodbye ? 0 : 40);
        if (c.before == Before::Connected || c.before == Before::Frozen) {
            EXPECT_EQ(rig.unanswered.size(), std::size_t(MqttSession::kInFlight));
        }
        const std::size_t before = rig.sent.size();
        const auto asked = rig.now;
        rig.take(rig.session.endAsked(rig.now));

        std::chrono::milliseconds goodbyeAt{-1};
        for (int tick = 0; tick < 400 && goodbyeAt.count() < 0; ++tick) {
            const auto since =
                std::chrono::duration_cast<std::chrono::milliseconds>(rig.now - asked);
            switch (c.before) {
            case Before::Connected:
                if (since >= 10ms) // every 10 ms the broker acknowledges all it has
                    rig.ackAll();
                break;
            case Before::ConnectingThenUp:
                if (since == 500ms)
                    rig.take(rig.session.connected(rig.now));
                if (since > 500ms)
                    rig.ackAll();
                break;
            case Before::ConnectingThenFails:
                if (since == 300ms)
                    rig.fail();
                break;
            case Before::LostInGoodbye:
                if (since == 10ms)
                    rig.lose();
                break;
            default:
                break;
            }
            if (rig.disconnected)
                goodbyeAt = std::chrono::duration_cast<std::chrono::milliseconds>(rig.now - asked);
            else
                rig.pass(10ms);
        }
        EXPECT_EQ(goodbyeAt.count(), c.goodbyeAt.count());
        EXPECT_TRUE(rig.session.finished());
        EXPECT_EQ(rig.payloads(before), c.published);
        EXPECT_EQ(rig.notices.size(), c.notices);
        EXPECT_EQ(rig.session.nextDeadline(), MqttSession::Time::max());

        // Nothing goes out after the goodbye.
        const std::size_t sent = rig.sent.size();
        rig.read(99);
        rig.pass(5s);
        EXPECT_EQ(rig.sent.size(), sent);
    }
}

} // namespace
