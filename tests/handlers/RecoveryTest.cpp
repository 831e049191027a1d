// Getting over a line that fails for a while, against the scripted port and the manual clock: a
// silent address asked for its identity up to its tries, a probe that its failures switched off
// ticked on again after the retry time, and a lost port opened again when its device is back,
// with the probes it polled. Each off, the console is as it always was.
#include "HandlerRig.h"
#include "QStringPrinting.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDPanel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

LineRecovery Recovery(bool reconnect, std::chrono::seconds retryOff, int identityTries) {
    LineRecovery recovery;
    recovery.reconnect = reconnect;
    recovery.retryOff = retryOff;
    recovery.identityTries = identityTries;
    return recovery;
}

int Count(const HandlerRig& rig, const QByteArray& frame) {
    int n = 0;
    for (const QByteArray& f : rig.frames())
        n += f == frame;
    return n;
}

// When each copy of a frame went out, on the manual clock.
std::vector<Clock::Duration> SentAt(const HandlerRig& rig, const QByteArray& frame) {
    std::vector<Clock::Duration> at;
    for (const FakePort::Event& e : rig.port.events())
        if (e.kind == FakePort::Event::Output && e.bytes == frame)
            at.push_back(e.at);
    return at;
}

// Ends the loop once `frame` has gone out `times` times (TimerLev off at the next event point).
void EndAfter(HandlerRig& rig, const QByteArray& frame, int times) {
    auto count = std::make_shared<int>(0);
    rig.onFrame = [&rig, frame, times, count](const QByteArray& sent) {
        if (sent == frame && ++*count == times)
            HandlerRig::AtNextEventPoint([&rig] { rig.form.setTimerLevEnabled(false); });
    };
}

TEST(IdentityTries, ASilentAddressIsAskedUpToItsTriesEachToldOnTheStatusLine) {
    for (const int tries : {1, 3}) {
        SCOPED_TRACE(tries);
        HandlerRig rig;
        rig.console.setRecovery(Recovery(false, 0s, tries));
        rig.idents = {{7, "FT71W 0707*"}};
        // 06 answers its second question (after its clearing frame); 05 never.
        int asked06 = 0;
        rig.onFrame = [&](const QByteArray& frame) {
            if (frame == "#06?v*" && ++asked06 == 3)
                rig.idents[6] = "FT71W 0606*";
        };
        rig.scan("05", "07");
        std::vector<QString> checking;
        for (const HandlerRig::Seen& s : rig.seen)
            if (s.status.startsWith("Checking"))
                checking.push_back(s.status);
        if (tries == 1) {
            EXPECT_EQ(checking,
                      (std::vector<QString>{"Checking 05" + Spaces(9), "Checking 06" + Spaces(9),
                                            "Checking 07" + Spaces(9)}));
            EXPECT_EQ(rig.form.statusText(), "Found  1 Device(s)" + Spaces(20));
            continue;
        }
        EXPECT_EQ(checking,
                  (std::vector<QString>{"Checking 05" + Spaces(9), "Checking 05 again (2 of 3)",
                                        "Checking 05 again (3 of 3)", "Checking 06" + Spaces(9),
                                        "Checking 06 again (2 of 3)", "Checking 07" + Spaces(9)}));
        EXPECT_EQ(Count(rig, "#05?v*"), 1 + 3); // its clearing frame, then three questions
        EXPECT_EQ(Count(rig, "#06?v*"), 1 + 2);
        EXPECT_EQ(rig.form.frameDeviceCaption(0), "FT71W 0606 (#06)");
        EXPECT_EQ(rig.form.frameDeviceCaption(1), "FT71W 0707 (#07)");
        EXPECT_EQ(rig.form.statusText(), "Found  2 Device(s)" + Spaces(20));
        // Every try is asked with its own address, whatever ran at the event point between.
        for (const HandlerRig::Seen& s : rig.seen) {
            if (s.frame.endsWith("?v*") && s.status.startsWith("Checking")) {
                EXPECT_EQ(s.prefix, s.frame.left(3));
            }
        }
    }
}

// 03 falls silent for good while 04 answers: 03 is switched off by its fourth failure, its box
// shows a greyed tick and its lamp says when it comes back; at the polling loop's event point
// after the retry time it is ticked on as a click would, and asked again.
TEST(RetryOff, AProbeSwitchedOffByItsFailuresIsTickedOnAgainAfterTheRetryTime) {
    HandlerRig rig;
    rig.console.setRecovery(Recovery(false, 60s, 1));
    rig.idents = {{3, "FT71W 0303*"}, {4, "FT71W 0404*"}};
    rig.levels[4] = [] { return LevelReply(1.5f); };
    rig.scan("03", "04");
    bool greyedWhileOff = false;
    QString lampWords;
    auto count = std::make_shared<int>(0);
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#04?T*" && rig.state.Devices[3].Polling == 0) {
            greyedWhileOff = greyedWhileOff || rig.form.chkMeter(0).comingBack();
            lampWords = rig.form.pnlFlag(0).toolTip();
        }
        if (frame == "#03?T*" && ++*count == 5)
            HandlerRig::AtNextEventPoint([&rig] { rig.form.setTimerLevEnabled(false); });
    };
    rig.console.TimerLevTimer();

    const std::vector<Clock::Duration> asked = SentAt(rig, "#03?T*");
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_TRUE(greyedWhileOff);
    EXPECT_TRUE(lampWords.startsWith("switched off after 4 failed reads; on again at "))
        << lampWords.toStdString();
    // The fourth failed read switched it off as its 0.3 s ran out; the next question came once
    // the 60 s from then were up, at the first event point after (within a failed read's 0.5 s
    // and a pass of 04).
    EXPECT_GE(asked[4] - asked[3], 60s + 300ms);
    EXPECT_LE(asked[4] - asked[3], 61s);
    EXPECT_FALSE(rig.form.chkMeter(0).comingBack());
    EXPECT_EQ(rig.state.Devices[3].FailCount, 1) << "counting afresh from the switch-on";
}

TEST(RetryOff, WithNothingPolledTheBoxIsTickedOnAtItsTimeAndOnlyFailuresAreRetried) {
    HandlerRig rig;
    rig.console.setRecovery(Recovery(false, 60s, 1));
    rig.idents = {{3, "FT71W 0303*"}, {4, "FT71W 0404*"}};
    rig.levels[4] = [] { return LevelReply(1.5f); };
    rig.scan("03", "04");
    // The operator switches 04 off by hand: that one is never switched on by itself.
    rig.console.ChkMeterClick(1, false);
    rig.form.setChkMeterValue(1, false);
    rig.console.TimerLevTimer(); // 03 fails four times, and the loop ends
    ASSERT_EQ(rig.state.Devices[3].Polling, 0);
    EXPECT_FALSE(rig.form.timerLevEnabled());

    rig.clock.advance(58s);
    rig.console.RetrySwitchedOff();
    EXPECT_FALSE(rig.form.chkMeterValue(0));
    EXPECT_TRUE(rig.form.chkMeter(0).comingBack());
    rig.clock.advance(2s);
    rig.console.RetrySwitchedOff();
    EXPECT_TRUE(rig.form.chkMeterValue(0));
    EXPECT_FALSE(rig.form.chkMeter(0).comingBack());
    EXPECT_EQ(rig.state.Devices[3].Polling, kTrue);
    EXPECT_EQ(rig.state.Devices[3].FailCount, 0);
    EXPECT_TRUE(rig.form.timerLevEnabled()) << "as a click on the box: the loop starts again";
    EXPECT_EQ(rig.form.statusText(), Spaces(20));
    EXPECT_EQ(rig.state.Devices[4].Polling, 0);
    EXPECT_FALSE(rig.form.chkMeter(1).comingBack());

    // Switched off again, then the operator ticks it himself: no retry is left waiting.
    rig.console.TimerLevTimer();
    ASSERT_TRUE(rig.form.chkMeter(0).comingBack());
    rig.form.setChkMeterValue(0, true);
    rig.console.ChkMeterClick(0, true);
    EXPECT_FALSE(rig.form.chkMeter(0).comingBack());
}

TEST(RetryOff, OffAsItAlwaysWas) {
    HandlerRig rig;
    rig.idents = {{3, "FT71W 0303*"}};
    rig.scan("03", "03");
    rig.console.TimerLevTimer();
    rig.clock.advance(24h);
    rig.console.RetrySwitchedOff();
    EXPECT_FALSE(rig.form.chkMeterValue(0));
    EXPECT_FALSE(rig.form.chkMeter(0).comingBack());
    EXPECT_EQ(rig.form.pnlFlag(0).toolTip(), "switched off after 4 failed reads");
}

// The line goes at 03's fifth question: the probes polled then (03 and 04, not 05, which the
// operator had switched off) fail and are switched off; the port is tried again once a second,
// and when its device is back it opens and they are polled again without a click.
TEST(Reconnect, ALostPortIsOpenedAgainWhenItsDeviceIsBackAndItsProbesPolledAgain) {
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect);
        HandlerRig rig;
        rig.console.setRecovery(Recovery(reconnect, 0s, 1));
        rig.idents = {{3, "FT71W 0303*"}, {4, "FT71W 0404*"}, {5, "FT71W 0505*"}};
        for (const int a : {3, 4, 5})
            rig.levels[a] = [] { return LevelReply(2.5f); };
        rig.scan("03", "05");
        rig.console.ChkMeterClick(2, false);
        rig.form.setChkMeterValue(2, false);
        auto count = std::make_shared<int>(0);
        rig.onFrame = [&rig, count](const QByteArray& frame) {
            if (frame == "#03?T*" && ++*count == 5) {
                rig.port.loseAt(rig.clock.peek() + 5ms); // before its reply
                rig.port.setMissing({1});                // and the device gone with it
            }
        };
        rig.console.TimerLevTimer(); // goes on until both are off
        ASSERT_EQ(rig.ui.notices.size(), 1u);
        EXPECT_EQ(rig.ui.notices[0], "COMM PORT 1  Not Available");
        EXPECT_EQ(rig.state.Devices[3].Polling, 0);
        EXPECT_EQ(rig.state.Devices[4].Polling, 0);
        EXPECT_EQ(rig.console.awaitingPort(), reconnect);

        rig.console.ReconnectLostPort(); // the device is not back yet
        EXPECT_FALSE(rig.port.portOpen());
        if (reconnect) {
            EXPECT_EQ(rig.form.statusText(), "Waiting for COMM PORT 1 to come back");
        }
        rig.port.setMissing({});
        rig.console.ReconnectLostPort();
        EXPECT_EQ(rig.port.portOpen(), reconnect);
        if (!reconnect) {
            EXPECT_FALSE(rig.form.chkMeterValue(0));
            continue;
        }
        EXPECT_FALSE(rig.console.awaitingPort());
        EXPECT_EQ(rig.form.statusText(), "COMM PORT 1 is back: polling 2 probe(s) again");
        EXPECT_TRUE(rig.form.chkMeterValue(0));
        EXPECT_TRUE(rig.form.chkMeterValue(1));
        EXPECT_FALSE(rig.form.chkMeterValue(2)) << "switched off by the operator before";
        EXPECT_TRUE(rig.form.timerLevEnabled());
        const int before03 = Count(rig, "#03?T*");
        EndAfter(rig, "#04?T*", 2);
        rig.console.TimerLevTimer();
        EXPECT_EQ(Count(rig, "#03?T*"), before03 + 2);
        EXPECT_EQ(Count(rig, "#05?T*"), 0);
    }
}

// The operator takes the port over while it is awaited: a click on a port button ends the wait.
TEST(Reconnect, APortButtonEndsTheWait) {
    HandlerRig rig;
    rig.console.setRecovery(Recovery(true, 0s, 1));
    rig.idents = {{3, "FT71W 0303*"}};
    rig.levels[3] = [] { return LevelReply(2.5f); };
    rig.scan("03", "03");
    rig.onFrame = [&rig](const QByteArray& frame) {
        if (frame == "#03?T*") {
            rig.port.loseAt(rig.clock.peek() + 5ms);
            rig.port.setMissing({1});
            rig.onFrame = {};
        }
    };
    rig.console.TimerLevTimer();
    ASSERT_TRUE(rig.console.awaitingPort());
    rig.port.setMissing({});
    rig.console.OptCommClick(1); // Comm2
    EXPECT_FALSE(rig.console.awaitingPort());
    EXPECT_EQ(rig.port.commPort(), 2);
    rig.console.ReconnectLostPort();
    EXPECT_FALSE(rig.form.chkMeterValue(0)) << "nothing is ticked on after the operator's choice";
}

} // namespace
