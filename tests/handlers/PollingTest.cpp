// The polling loop and the meter switches, against the scripted port.
#include "HandlerRig.h"
#include "LampColours.h"
#include "QStringPrinting.h"
#include "ScriptedContext.h"
#include "console/ThreeDPanel.h"

#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

class Polling : public testing::Test {};

// Switches the probe at `address` off through its box after `passes` level queries to it, so a
// loop over answering probes comes to an end.
void StopAfter(HandlerRig& rig, int address, int queries) {
    auto count = std::make_shared<int>(0);
    auto previous = rig.onFrame;
    rig.onFrame = [&rig, address, queries, count, previous](const QByteArray& frame) {
        if (previous)
            previous(frame);
        if (frame == Frame(address, "?T") && ++*count == queries)
            HandlerRig::AtNextEventPoint([&rig, address] {
                rig.console.ChkMeterClick(rig.state.Devices[address].Slot, false);
            });
    };
}

// A guard against a loop that would never end: after `frames` more frames TimerLev is switched
// off, which ends the loop with its pass.
void EndTheLoopAfter(HandlerRig& rig, int frames) {
    auto count = std::make_shared<int>(0);
    auto previous = rig.onFrame;
    rig.onFrame = [&rig, frames, count, previous](const QByteArray& frame) {
        if (previous)
            previous(frame);
        if (++*count == frames)
            HandlerRig::AtNextEventPoint([&rig] { rig.form.setTimerLevEnabled(false); });
    };
}

// The colour the window shows at the centre of panel k's lamp, as 0xBBGGRR: what was really
// painted, read back from the window's backing store, not the lamp's colour property.
std::uint32_t PaintedLamp(Form1& form, int k) {
    QWidget& lamp = form.pnlFlag(k);
    const QPoint centre = lamp.mapTo(&form, lamp.rect().center());
    const QImage shot =
        form.screen()->grabWindow(form.winId(), centre.x(), centre.y(), 1, 1).toImage();
    const QRgb c = shot.pixel(0, 0);
    return std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16;
}

int LevelQueries(const HandlerRig& rig, int address) {
    int n = 0;
    for (const auto& f : rig.frames())
        n += f == Frame(address, "?T");
    return n;
}

TEST_F(Polling, APassWithNothingPolledEndsTheLoop) {
    HandlerRig rig;
    rig.state.StartAddr = 1;
    rig.state.StopAddr = 5;
    rig.form.setTimerLevEnabled(true);
    rig.form.setStatusText("keep");
    rig.console.TimerLevTimer();
    EXPECT_TRUE(rig.frames().empty());
    EXPECT_FALSE(rig.form.timerLevEnabled());
    EXPECT_EQ(rig.form.statusText(), "keep");
    EXPECT_EQ(rig.state.AddrPrefix, "#00");
}

TEST_F(Polling, StartAboveStopWalksNoAddress) {
    HandlerRig rig;
    rig.idents = {{2, "A*"}};
    rig.scan("01", "03");
    rig.state.StartAddr = 5;
    rig.state.StopAddr = 3;
    rig.seen.clear();
    rig.console.TimerLevTimer();
    EXPECT_TRUE(rig.frames().empty());
    EXPECT_FALSE(rig.form.timerLevEnabled());
}

TEST_F(Polling, GoodReadingsShowWithTheUnitAndTurnTheLampGrey) {
    HandlerRig rig;
    rig.idents = {{5, "A*"}, {6, "B*"}};
    rig.levels[5] = [] { return LevelReply(12.5f); };
    rig.levels[6] = [] { return LevelReply(0.0f); };
    std::vector<std::pair<QString, QByteArray>> whileAsking5;
    std::vector<std::uint32_t> lampWhileAsking;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#05?T*") {
            whileAsking5.push_back({rig.form.statusText(), rig.state.AddrPrefix});
            lampWhileAsking.push_back(rig.form.pnlFlagBackColor(0));
        }
    };
    StopAfter(rig, 6, 1);
    StopAfter(rig, 5, 2);
    rig.scan("05", "06");
    rig.console.TimerLevTimer();

    EXPECT_EQ(rig.form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(rig.form.pnlFieldCaption(1), "0.000  V\\m");
    EXPECT_EQ(rig.form.pnlFlagBackColor(0), kGrey);
    EXPECT_EQ(rig.form.pnlFlagBackColor(1), kGrey);
    EXPECT_EQ(rig.state.Devices[5].Unit, QByteArray("V\\m  "));
    ASSERT_FALSE(whileAsking5.empty());
    EXPECT_EQ(whileAsking5[0].first, "Getting From 05" + Spaces(9));
    EXPECT_EQ(whileAsking5[0].second, "#05");
    EXPECT_EQ(lampWhileAsking[0], kGreen);
    EXPECT_FALSE(rig.form.timerLevEnabled());
    // The scratch file holds the four bytes of the last reading.
    QFile scratch(rig.under.scratchPath());
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    EXPECT_EQ(scratch.readAll(), LevelReply(12.5f).mid(1));
}

// On screen, not only in the lamp's property: the lamp is green before the level frame leaves, and
// the reading with its grey lamp is painted before the next probe is asked.
TEST_F(Polling, TheLampsArePaintedBeforeTheFramesLeave) {
    HandlerRig rig;
    rig.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.form));
    rig.idents = {{5, "A*"}, {6, "B*"}};
    rig.levels[5] = [] { return LevelReply(12.5f); };
    rig.levels[6] = [] { return LevelReply(0.0f); };
    std::vector<std::uint32_t> asking5, asking6, panel0WhileAsking6;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#05?T*")
            asking5.push_back(PaintedLamp(rig.form, 0));
        if (frame == "#06?T*") {
            asking6.push_back(PaintedLamp(rig.form, 1));
            panel0WhileAsking6.push_back(PaintedLamp(rig.form, 0));
        }
    };
    StopAfter(rig, 6, 2);
    StopAfter(rig, 5, 2);
    rig.scan("05", "06");
    rig.console.TimerLevTimer();

    EXPECT_EQ(asking5, (std::vector<std::uint32_t>{kGreen, kGreen}));
    EXPECT_EQ(asking6, (std::vector<std::uint32_t>{kGreen, kGreen}));
    EXPECT_EQ(panel0WhileAsking6, (std::vector<std::uint32_t>{kGrey, kGrey}));
}

// A refused range changes nothing: after "Address cannot be 00" for 00 to 22, panel 0's box still
// belongs to 02, the probe it shows, and never switches 01, which the last scan did not cover.
TEST_F(Polling, ARefusedRangeLeavesEveryBoxOnItsOwnProbe) {
    HandlerRig rig;
    rig.idents = {{1, "FT71W 0101*"}, {2, "FT71W 0202*"}, {3, "FT71W 0303*"}};
    rig.levels[1] = [] { return LevelReply(99.0f); };
    rig.levels[2] = [] { return LevelReply(12.5f); };
    rig.levels[3] = [] { return LevelReply(0.25f); };
    rig.scan("02", "03");
    ASSERT_EQ(rig.form.frameDeviceCaption(0), "FT71W 0202 (#02)");
    rig.scan("00", "22");
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"Address cannot be 00"});

    for (bool value : {false, true}) { // the operator clears panel 0's box and ticks it again
        rig.form.setChkMeterValue(0, value);
        rig.console.ChkMeterClick(0, value);
    }
    EXPECT_EQ(rig.state.Devices[1].Polling, 0);
    EXPECT_EQ(rig.state.Devices[2].Polling, -1);
    rig.seen.clear();
    for (int a : {1, 2, 3})
        StopAfter(rig, a, 2);
    EndTheLoopAfter(rig, 20);
    rig.console.TimerLevTimer();

    EXPECT_EQ(LevelQueries(rig, 1), 0);
    EXPECT_EQ(LevelQueries(rig, 2), 2);
    EXPECT_EQ(LevelQueries(rig, 3), 2);
    EXPECT_EQ(rig.form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(rig.form.pnlFieldCaption(1), "0.250  V\\m");
}

// A range refused while the loop runs does not stop it: the next pass walks the scanned range
// again, with no new Start.
TEST_F(Polling, ARangeRefusedDuringTheLoopLetsItGoOn) {
    HandlerRig rig;
    rig.idents = {{2, "FT71W 0202*"}, {3, "FT71W 0303*"}};
    rig.levels[2] = [] { return LevelReply(12.5f); };
    rig.levels[3] = [] { return LevelReply(0.25f); };
    rig.scan("02", "03");
    rig.seen.clear();
    bool refused = false;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#03?T*" && !refused) {
            refused = true;
            HandlerRig::AtNextEventPoint([&rig] { rig.scan("05", "03"); });
        }
    };
    StopAfter(rig, 2, 4);
    StopAfter(rig, 3, 4);
    EndTheLoopAfter(rig, 20);
    rig.console.TimerLevTimer();

    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"Start higher than stop"});
    EXPECT_EQ(LevelQueries(rig, 2), 4);
    EXPECT_EQ(LevelQueries(rig, 3), 4);
    EXPECT_EQ(rig.state.StartAddr, 2);
    EXPECT_EQ(rig.state.StopAddr, 3);
}

TEST_F(Polling, AProbeThatNeverAnswersIsSwitchedOffOnTheFourthFailure) {
    HandlerRig rig;
    rig.idents = {{3, "A*"}};
    struct Seen {
        std::uint32_t lampAsked, lampAfter;
        bool boxAfter;
        int failCountAfter;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame != "#03?T*")
            return;
        seen.push_back({rig.form.pnlFlagBackColor(0), 0, false, 0});
        HandlerRig::AtNextEventPoint([&] { // after the read, at the pass's event point
            seen.back().lampAfter = rig.form.pnlFlagBackColor(0);
            seen.back().boxAfter = rig.form.chkMeterValue(0);
            seen.back().failCountAfter = rig.state.Devices[3].FailCount;
        });
    };
    rig.scan("03", "03");
    rig.form.setPnlFieldCaption(0, "7.000  V\\m"); // a reading from before
    rig.console.TimerLevTimer();

    // Green while asked; red after each failure; the box cleared on the fourth, not the third.
    EXPECT_EQ(seen, (std::vector<Seen>{{kGreen, kRed, true, 1},
                                       {kGreen, kRed, true, 2},
                                       {kGreen, kRed, true, 3},
                                       {kGreen, kRed, false, 4}}));
    EXPECT_EQ(rig.form.pnlFlagBackColor(0), kRed);
    EXPECT_FALSE(rig.form.chkMeterValue(0));
    EXPECT_EQ(rig.state.Devices[3].Polling, 0);
    EXPECT_EQ(rig.state.Devices[3].FailCount, 4);
    EXPECT_EQ(rig.form.pnlFieldCaption(0), "7.000  V\\m");
    EXPECT_FALSE(rig.form.timerLevEnabled());
}

TEST_F(Polling, AGoodReadAfterThreeFailuresStartsTheCountAgain) {
    HandlerRig rig;
    rig.idents = {{4, "A*"}};
    int n = 0;
    // Fail, fail, fail, good, then silence for ever.
    rig.levels[4] = [&n] { return ++n == 4 ? LevelReply(1.0f) : QByteArray(); };
    rig.scan("04", "04");
    rig.console.TimerLevTimer();
    EXPECT_EQ(LevelQueries(rig, 4), 4 + 4);
    EXPECT_EQ(rig.form.pnlFieldCaption(0), "1.000  V\\m");
    EXPECT_EQ(rig.state.Devices[4].FailCount, 4);
    EXPECT_EQ(rig.state.Devices[4].Polling, 0);
}

TEST_F(Polling, ATickDuringTheLoopStartsNoSecondLoop) {
    HandlerRig rig;
    rig.idents = {{1, "A*"}};
    rig.levels[1] = [] { return LevelReply(2.0f); };
    int nested = 0;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#01?T*" && ++nested == 1)
            HandlerRig::AtNextEventPoint([&] { emit rig.form.timerTick(); });
    };
    StopAfter(rig, 1, 3);
    rig.scan("01", "01");
    emit rig.form.timerTick();
    EXPECT_EQ(LevelQueries(rig, 1), 3);
    EXPECT_FALSE(rig.console.pollingLoopRunning());
}

TEST_F(Polling, MeterClicks) {
    HandlerRig rig;
    rig.idents = {{2, "A*"}, {4, "B*"}};
    rig.scan("01", "05");
    rig.form.setTimerLevEnabled(false);
    rig.state.Devices[4].FailCount = 3;

    // While the busy pointer shows only the status line changes.
    rig.form.setMousePointer(11);
    rig.console.ChkMeterClick(1, false);
    EXPECT_EQ(rig.state.Devices[4].Polling, -1);
    EXPECT_EQ(rig.form.statusText(), Spaces(20));
    rig.form.setMousePointer(1);

    // Clearing a box switches its address off and changes nothing else.
    rig.console.ChkMeterClick(1, false);
    EXPECT_EQ(rig.state.Devices[4].Polling, 0);
    EXPECT_EQ(rig.state.Devices[4].FailCount, 3);
    EXPECT_FALSE(rig.form.timerLevEnabled());

    // Ticking it switches it on, resets the count and enables the timer.
    rig.form.setStatusText("x");
    rig.console.ChkMeterClick(1, true);
    EXPECT_EQ(rig.state.Devices[4].Polling, -1);
    EXPECT_EQ(rig.state.Devices[4].FailCount, 0);
    EXPECT_TRUE(rig.form.timerLevEnabled());
    EXPECT_EQ(rig.form.statusText(), Spaces(20));

    // Panel 0 belongs to 02 even though 01 was asked first and got no panel.
    rig.console.ChkMeterClick(0, false);
    EXPECT_EQ(rig.state.Devices[2].Polling, 0);
    EXPECT_EQ(rig.state.Devices[1].Polling, 0);

    // A box whose panel no address of the range has: no record changes, but a tick enables the
    // timer.
    rig.form.setTimerLevEnabled(false);
    rig.console.ChkMeterClick(9, true);
    EXPECT_TRUE(rig.form.timerLevEnabled());
}

TEST_F(Polling, ASwitchOnDuringTheLastPassForAnAddressAlreadyWalkedWaitsForTheTimer) {
    HandlerRig rig;
    rig.idents = {{1, "A*"}, {2, "B*"}};
    rig.levels[1] = [] { return LevelReply(1.0f); };
    rig.scan("01", "02");
    rig.state.Devices[2].Polling = 0;
    // 01 is switched off after its first read; in the next pass (the last, which finds nobody)
    // 01 is switched on again once the pass has walked past it.
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#01?T*")
            HandlerRig::AtNextEventPoint([&] {
                rig.console.ChkMeterClick(0, false);
                HandlerRig::AtNextEventPoint([&] {
                    HandlerRig::AtNextEventPoint([&] { rig.console.ChkMeterClick(0, true); });
                });
            });
    };
    rig.console.TimerLevTimer();
    EXPECT_EQ(LevelQueries(rig, 1), 1);
    EXPECT_FALSE(rig.form.timerLevEnabled());
    EXPECT_EQ(rig.state.Devices[1].Polling, -1); // on, but not polled until the timer runs again
}

TEST_F(Polling, AStartDuringTheLoopScansThenGoesOnOverTheNewRange) {
    HandlerRig rig;
    rig.idents = {{1, "A*"}, {2, "B*"}, {3, "C*"}};
    for (int a : {1, 2, 3})
        rig.levels[a] = [] { return LevelReply(5.0f); };
    rig.scan("01", "02");
    rig.seen.clear();
    bool pressed = false;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#01?T*" && !pressed) {
            pressed = true;
            HandlerRig::AtNextEventPoint([&] { rig.scan("02", "03"); });
        }
    };
    StopAfter(rig, 3, 1);
    StopAfter(rig, 2, 3);
    rig.console.TimerLevTimer();
    const std::vector<QByteArray> f = rig.frames();
    // The first pass reads 01, then the nested scan runs whole; the pass finishes over its old
    // bounds (02, polled again by the new scan) and the next pass runs over 02 to 03 at once.
    const std::vector<QByteArray> head = {"#01?T*", "#02?v*", "#03?v*", "#02?v*",
                                          "#03?v*", "#02?T*", "#02?T*", "#03?T*"};
    ASSERT_GE(f.size(), head.size());
    EXPECT_EQ(std::vector<QByteArray>(f.begin(), f.begin() + head.size()), head);
    EXPECT_EQ(LevelQueries(rig, 1), 1);
    EXPECT_FALSE(rig.form.timerLevEnabled());
}

// Every read the outputs hear of.
struct HeardReads final : ReadingOutput {
    std::vector<LevelRead> reads;
    void levelRead(const LevelRead& read) override { reads.push_back(read); }
};

// The loop's reads come from the one read cycle: numbered through the run, a Start between them
// included, stamped as their frames leave, and each takes the context then (a change 5 ms into
// the first query, before its reply, counts from the second).
TEST_F(Polling, EveryReadIsNumberedAndTakesItsContextAsItsFrameLeaves) {
    HandlerRig rig;
    rig.idents = {{2, "A*"}, {3, "B*"}};
    rig.levels[2] = [] { return LevelReply(2.0f); }; // 03 never answers a level query
    ScriptedContext context(rig.clock);
    rig.console.setReadContext(&context);
    HeardReads heard;
    rig.console.addReadingOutput(heard);
    rig.scan("02", "03");
    bool first = true;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#02?T*" && std::exchange(first, false)) {
            rig.port.happen(5ms, [&context] { context.change(); });
            HandlerRig::AtNextEventPoint([&rig] { rig.scan("02", "03"); });
        }
    };
    StopAfter(rig, 2, 5);
    rig.port.clearRecord();
    rig.console.TimerLevTimer();

    std::vector<Clock::Duration> levelFrames;
    for (const FakePort::Event& e : rig.port.events())
        if (e.kind == FakePort::Event::Output && e.bytes.endsWith("?T*"))
            levelFrames.push_back(e.at);
    ASSERT_EQ(heard.reads.size(), levelFrames.size());
    ASSERT_EQ(context.taken.size(), levelFrames.size());
    ASSERT_GT(heard.reads.size(), 5u);
    for (std::size_t k = 0; k < heard.reads.size(); ++k) {
        EXPECT_EQ(heard.reads[k].sequence, k + 1);
        EXPECT_EQ(heard.reads[k].left.monotonic, levelFrames[k]) << k;
        const int setting = k == 0 ? 0 : 1;
        EXPECT_EQ(context.taken[k],
                  (ScriptedContext::Taken{levelFrames[k], heard.reads[k].address, setting}));
        EXPECT_EQ(heard.reads[k].context.frequencyHz, ScriptedContext::FrequencyOf(setting)) << k;
    }
    EXPECT_EQ(heard.reads[0].status, ReadStatus::Good) << "its reply came after the change";
}

// 02 answers every level query as the case says; 03, next on the bus, answers its own 10 ms after
// the query, or answers the scan and never a level query.
struct LateCase {
    const char* name;
    std::vector<FakePort::Piece> first; // 02's reply to each "#02?T*", after the frame
    bool secondAnswers;
    Clock::Duration settled; // from 02's query to its event point and to 03's query
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class LateReplies : public testing::TestWithParam<LateCase> {};

// A reply that comes after its query gave up, up to 0.5 s after it, never reaches the next
// probe: after a failed read the line settles until 0.5 s after the query, before the event point
// and the next query. A good read costs no time.
TEST_P(LateReplies, NeverLandOnTheNextProbe) {
    const LateCase& c = GetParam();
    HandlerRig rig;
    rig.idents = {{2, "A*"}, {3, "B*"}};
    if (c.secondAnswers)
        rig.levels[3] = [] { return LevelReply(3.0f); };
    std::vector<Clock::Duration> eventPointAfterFirst;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame != "#02?T*")
            return;
        const Clock::Duration asked = rig.clock.peek();
        for (const FakePort::Piece& p : c.first)
            rig.port.arrive(p.after, p.bytes);
        HandlerRig::AtNextEventPoint(
            [&, asked] { eventPointAfterFirst.push_back(rig.clock.peek() - asked); });
    };
    StopAfter(rig, 2, 4);
    StopAfter(rig, 3, 4);
    rig.scan("02", "03");
    HeardReads heard;
    rig.console.addReadingOutput(heard);
    rig.port.clearRecord();
    rig.console.TimerLevTimer();

    std::vector<Clock::Duration> gaps;
    const auto& events = rig.port.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != FakePort::Event::Output || events[i].bytes != "#02?T*")
            continue;
        for (std::size_t j = i + 1; j < events.size(); ++j)
            if (events[j].kind == FakePort::Event::Output) {
                EXPECT_EQ(events[j].bytes, "#03?T*");
                gaps.push_back(events[j].at - events[i].at);
                break;
            }
    }
    ASSERT_EQ(gaps.size(), 4u);
    EXPECT_EQ(gaps, std::vector<Clock::Duration>(4, c.settled));
    EXPECT_EQ(eventPointAfterFirst, std::vector<Clock::Duration>(4, c.settled));

    int goodOf3 = 0;
    for (const LevelRead& read : heard.reads) {
        if (read.address != 3 || read.status != ReadStatus::Good)
            continue;
        ++goodOf3;
        EXPECT_EQ(read.value, 3.0f);
    }
    EXPECT_EQ(goodOf3, c.secondAnswers ? 4 : 0);
    EXPECT_EQ(rig.form.pnlFieldCaption(1) == "3.000  V\\m", c.secondAnswers);
    if (c.settled == 500ms) { // 02 failed every read: switched off by the loop itself
        EXPECT_EQ(rig.state.Devices[2].FailCount, 4);
        EXPECT_FALSE(rig.form.chkMeterValue(0));
        EXPECT_EQ(rig.form.pnlFlagBackColor(0), kRed);
    }
}

const QByteArray kTwo = LevelReply(2.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, LateReplies,
    testing::Values(LateCase{"good_line", {{10ms, kTwo}}, true, 10ms},
                    LateCase{"late_by_0_4_s_next_silent", {{400ms, kTwo}}, false, 500ms},
                    LateCase{"late_by_0_305_s_next_answers", {{305ms, kTwo}}, true, 500ms},
                    LateCase{"late_by_0_5_s_next_silent", {{500ms, kTwo}}, false, 500ms},
                    LateCase{"split_across_the_limit_next_answers",
                             {{250ms, kTwo.left(2)}, {310ms, kTwo.mid(2)}},
                             true,
                             500ms},
                    LateCase{"garbled_next_silent", {{10ms, "t" + kTwo.mid(1)}}, false, 500ms}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
