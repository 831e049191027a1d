// Port opening with its fallback and messages, and the pause, against the fake port.
#include "FakePort.h"
#include "QStringPrinting.h"
#include "RecordingUi.h"
#include "assembly/PortChoice.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// One row of the opening table: the state before the call, then what OpenCommPort must leave in
// the port, in the caller's port number and in the UI. The numbers in missing are the ports that
// refuse to open.
struct OpeningCase {
    const char* name;
    std::int16_t portNo;
    // With 0 a missing port lets the opening try the next one. The rows with 1 or -1 stay with the
    // port they ask for.
    std::int16_t named;
    std::set<int> missing;
    bool openBefore;
    // Open attempts in order. The list is empty when the number itself is refused, as for 0 and
    // -1, because no port is tried then.
    std::vector<int> tried;
    // OpenCommPort changes the caller's number: asked for 1 with 1 missing, it leaves 2. When
    // ports 1 to 4 all fail it leaves 4, the last one tried.
    std::int16_t portNoAfter;
    bool openAfter;
    // Button index counted from 0, so port 3 gives 2. It is -1 when no button was selected, either
    // because nothing opened or because the port has no button, like port 5.
    int selected;
    QString message; // empty: none
    bool ended;
};
// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenCommPortTable : public testing::TestWithParam<OpeningCase> {};

TEST_P(OpenCommPortTable, Behaves) {
    const OpeningCase& c = GetParam();
    ManualClock clock;
    FakePort port(clock);
    RecordingUi ui;
    // Port 3 is opened and the record cleared before the missing ports are set, so this first
    // opening cannot fail and does not count among the attempts checked below.
    if (c.openBefore) {
        port.setCommPort(3);
        port.setPortOpen(true);
        port.clearRecord();
    }
    port.setMissing(c.missing);
    std::int16_t portNo = c.portNo;
    OpenCommPort({port, clock}, ui, portNo, c.named);

    EXPECT_EQ(port.openAttempts(), c.tried);
    EXPECT_EQ(portNo, c.portNoAfter);
    EXPECT_EQ(port.portOpen(), c.openAfter);
    EXPECT_EQ(ui.selected, c.selected);
    if (c.message.isEmpty()) {
        EXPECT_TRUE(ui.messages.empty());
    } else {
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], c.message);
        EXPECT_EQ(ui.icons[0], MessageIcon::Critical);
    }
    // Just the rows with an invalid number end the program; a port that is merely missing leaves
    // it running.
    EXPECT_EQ(ui.ends > 0, c.ended);
    // Every port tried is told: why it did not open, or an empty text when it did.
    std::vector<std::pair<int, QString>> troubles;
    for (int p : c.tried)
        troubles.emplace_back(p, c.missing.count(p)
                                     ? QStringLiteral("/dev/fake%1: no such device").arg(p)
                                     : QString());
    // Comparing whole lists also checks order and count. For port 1 missing and 2 present, the
    // list is the refusal for 1, then an empty text for 2.
    EXPECT_EQ(ui.troubles, troubles);
    // A port's box says why beside its own words: the port's trouble, or each port's.
    if (c.message.contains(QLatin1String("Available"))) {
        // The match is case-sensitive and catches both "No COMM PORTs Available" and "Not
        // Available", but not the "NOT VALID" texts, which must come without reasons.
        QStringList why;
        for (const auto& [p, trouble] : troubles)
            why << (troubles.size() == 1 ? trouble
                                         : QStringLiteral("Comm%1: %2").arg(p).arg(trouble));
        // A single trouble stands alone, even when the fallback started at 4 and had nowhere to
        // go. With several, each line gets its port, as in "Comm1: /dev/fake1: no such device".
        EXPECT_EQ(ui.reasons, std::vector<QString>{why.join('\n')});
    } else {
        EXPECT_TRUE(ui.reasons.empty());
    }
    if (c.openAfter) {
        EXPECT_EQ(port.settings(), "9600,n,8,1");
    }
}

// The fallback counts up from the requested port and stops at 4. In the messages a number that is
// not negative has a blank where a minus sign would stand, hence "COMM ID  0" beside "COMM ID -1".
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenCommPortTable,
    testing::Values(
        OpeningCase{"default port present", 1, 0, {}, false, {1}, 1, true, 0, "", false},
        OpeningCase{
            "port 1 missing falls back to 2", 1, 0, {1}, false, {1, 2}, 2, true, 1, "", false},
        OpeningCase{"none of 1 to 4",
                    1,
                    0,
                    {1, 2, 3, 4},
                    false,
                    {1, 2, 3, 4},
                    4,
                    false,
                    -1,
                    "No COMM PORTs Available",
                    false},
        OpeningCase{"fallback stops at 4",
                    4,
                    0,
                    {4},
                    false,
                    {4},
                    4,
                    false,
                    -1,
                    "No COMM PORTs Available",
                    false},
        OpeningCase{"named port missing, no fallback, old port closed",
                    2,
                    -1,
                    {2},
                    true,
                    {2},
                    2,
                    false,
                    -1,
                    "COMM PORT 2  Not Available",
                    false},
        OpeningCase{"option button names its port", 3, 1, {}, false, {3}, 3, true, 2, "", false},
        OpeningCase{"reopening the open port", 3, 1, {}, true, {3}, 3, true, 2, "", false},
        OpeningCase{"port 0 is not valid and ends the program",
                    0,
                    -1,
                    {},
                    false,
                    {},
                    0,
                    false,
                    -1,
                    "COMM ID  0 NOT VALID",
                    true},
        OpeningCase{
            "negative port", -1, -1, {}, false, {}, -1, false, -1, "COMM ID -1 NOT VALID", true},
        OpeningCase{
            "port 5 opens without a button", 5, -1, {}, false, {5}, 5, true, -1, "", false}));

// Port 2 starts out open, port 1 is asked for and missing, and the fallback returns to 2. The
// close must come before the first change of port number and must not be repeated between the
// attempts.
TEST(OpenCommPort, ClosesTheOpenPortOnceBeforeTheFallback) {
    ManualClock clock;
    FakePort port(clock);
    RecordingUi ui;
    port.setCommPort(2);
    port.setPortOpen(true);
    port.clearRecord();
    port.setMissing({1});
    std::int16_t portNo = 1;
    OpenCommPort({port, clock}, ui, portNo, 0);
    using E = FakePort::Event;
    // Events are cut down to kind and port, which is all the order check needs.
    std::vector<std::pair<E::Kind, int>> seen;
    for (const E& e : port.events())
        seen.push_back({e.kind, e.port});
    EXPECT_EQ(seen,
              (std::vector<std::pair<E::Kind, int>>{
                  {E::Close, 2}, {E::SetPort, 1}, {E::Open, 1}, {E::SetPort, 2}, {E::Open, 2}}));
    EXPECT_EQ(ui.selected, 1);
}

// The reason comes before the box, which waits for the operator: by the time the box shows,
// the button's tooltip and standard error already say why. The box keeps its own words.
TEST(OpenCommPort, TellsWhyBeforeTheBox) {
    // RecordingUi keeps troubles and messages in separate lists, which cannot show which came
    // first. This one writes both into a single list.
    class SequenceUi final : public UiHooks {
      public:
        bool selectOption(int) override { return true; }
        void messageBox(const QString& text, MessageIcon) override { seen << "box " + text; }
        void portTrouble(int port, const QString& trouble) override {
            seen << QStringLiteral("port %1 %2").arg(port).arg(trouble);
        }
        void notice(const QString&) override {}
        void endProgram() override {}
        QStringList seen;
    } ui;
    ManualClock clock;
    FakePort port(clock);
    port.setMissing({3});
    std::int16_t portNo = 3;
    OpenCommPort({port, clock}, ui, portNo, 1);
    EXPECT_EQ(ui.seen,
              QStringList({"port 3 /dev/fake3: no such device", "box COMM PORT 3  Not Available"}));
}

// A port that opened but holds replies back says so the way a refusal would, with no box.
TEST(OpenCommPort, PassesOnWhatAnOpenedPortAdvises) {
    // The advice travels through portTrouble, so a non-empty text there does not by itself mean
    // that the port stayed closed.
    ManualClock clock;
    FakePort port(clock);
    port.setOpenAdvice(QStringLiteral("/dev/ttyUSB0: the USB adapter holds every reply back"));
    RecordingUi ui;
    std::int16_t portNo = 1;
    OpenCommPort({port, clock}, ui, portNo, 1);
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(ui.troubles,
              (std::vector<std::pair<int, QString>>{
                  {1, QStringLiteral("/dev/ttyUSB0: the USB adapter holds every reply back")}}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(DelayMs, SleepsUntilTheTimeHasPassed) {
    for (float ms : {50.0f, 0.1f, 0.0f}) {
        ManualClock clock;
        const auto start = clock.peek();
        DelayMs(clock, ms);
        // The cast cuts toward zero to whole clock ticks. A delay that rounded 0.1 ms up would
        // miss this value by a tick.
        const auto asked = std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double, std::milli>(ms));
        EXPECT_EQ(clock.peek() - start, asked) << ms; // equal is enough, and a sleep, not a spin
        EXPECT_LE(clock.reads(), 3) << ms;
    }
}

TEST(DelayMs, KeepsGoingAfterAnEarlyWakeUp) {
    class EarlyClock final : public Clock {
      public:
        Duration now() override { return t; }
        // Sleeps about half of what is asked: the first 50 ms request advances 25 ms and 1 ns. The
        // extra nanosecond keeps time moving when d is 1 ns, where d / 2 is 0 and a loop waiting
        // for the rest would never end.
        void sleepFor(Duration d) override { t += d / 2 + 1ns; } // wakes up early
        Duration t{};
    } clock;
    DelayMs(clock, 50.0f);
    EXPECT_GE(clock.t, 50ms);
}

} // namespace
