// A client's switch of the polling as the console takes it: a click on the probe's meter box, on
// the window's thread, at the polling loop's event point or at once when the loop is idle; the
// busy pointer's guard while a scan runs; nothing at all for a call given up.
#include "HandlerRig.h"
#include "QStringPrinting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// A client's call on a thread of its own; the window's thread runs its events meanwhile.
template <class Call> auto CallFromClient(Call call) {
    using Result = decltype(call());
    Result result{};
    std::atomic<bool> done{false};
    std::thread client([&] {
        result = call();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    return result;
}

CallLimit Patient() {
    return {std::chrono::steady_clock::now() + 60s, nullptr};
}

// When the polling was switched, counted in frames sent, and whether the loop was running then.
class Switches final : public ReadingOutput {
  public:
    explicit Switches(const HandlerRig& rig) : m_rig(rig) {}
    void levelRead(const LevelRead&) override {}
    void pollingSwitched(int address, bool on) override {
        seen.push_back({address, on, m_rig.seen.size(), m_rig.console.pollingLoopRunning()});
    }
    struct Seen {
        int address;
        bool on;
        std::size_t afterFrames;
        bool inLoop;
    };
    std::vector<Seen> seen;

  private:
    const HandlerRig& m_rig;
};

struct InstrumentRig : HandlerRig {
    InstrumentRig() {
        idents = {{2, "A*"}, {4, "B*"}};
        levels = {{2, [] { return LevelReply(1); }}, {4, [] { return LevelReply(2); }}};
        scan("01", "05");
        form.setTimerLevEnabled(false);
        console.addReadingOutput(switches);
    }
    ConsoleInstrument& instrument = under.assembly.instrument();
    Switches switches{*this};
};

TEST(ConsoleInstrument, AnIdleConsoleTakesTheSwitchAtOnceAsAMeterClick) {
    InstrumentRig rig;
    rig.form.setStatusText("Found 2");
    const std::vector<int> four{4};
    EXPECT_EQ(CallFromClient([&] { return rig.instrument.route(four, false, Patient()); }),
              RouteOutcome::Switched);
    EXPECT_EQ(rig.state.Devices[4].Polling, 0);
    EXPECT_FALSE(rig.form.chkMeterValue(1)); // the box is cleared in the window
    EXPECT_TRUE(rig.form.chkMeterValue(0));
    EXPECT_EQ(rig.form.statusText(), Spaces(20)); // as every meter click leaves it
    EXPECT_FALSE(rig.form.timerLevEnabled());

    rig.state.Devices[4].FailCount = 3;
    EXPECT_EQ(CallFromClient([&] { return rig.instrument.route(four, true, Patient()); }),
              RouteOutcome::Switched);
    EXPECT_EQ(rig.state.Devices[4].Polling, -1);
    EXPECT_EQ(rig.state.Devices[4].FailCount, 0);
    EXPECT_TRUE(rig.form.chkMeterValue(1));
    EXPECT_TRUE(rig.form.timerLevEnabled()); // the loop starts at the next tick
    ASSERT_EQ(rig.switches.seen.size(), 2u);
    EXPECT_FALSE(rig.switches.seen[0].inLoop);

    // A box already as asked is not clicked again; an address without a panel switches nothing.
    const std::vector<int> twoAndFour{2, 4};
    EXPECT_EQ(CallFromClient([&] { return rig.instrument.route(twoAndFour, true, Patient()); }),
              RouteOutcome::Switched);
    const std::vector<int> twoAndThree{2, 3};
    EXPECT_EQ(CallFromClient([&] { return rig.instrument.route(twoAndThree, false, Patient()); }),
              RouteOutcome::NotListed);
    EXPECT_EQ(rig.state.Devices[2].Polling, -1);
    EXPECT_EQ(rig.switches.seen.size(), 2u);
}

// While the loop polls, the switch waits for the loop's event point: the query under way ends as
// it would, and the next pass leaves the probe out.
TEST(ConsoleInstrument, APollingLoopTakesTheSwitchAtItsEventPoint) {
    InstrumentRig rig;
    std::thread client;
    std::atomic<bool> done{false};
    RouteOutcome outcome = RouteOutcome::NoAnswer;
    int asked = 0;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == Frame(2, "?T") && ++asked == 2) {
            client = std::thread([&] {
                outcome = rig.instrument.route(std::vector{4}, false, Patient());
                done = true;
            });
            while (rig.instrument.waiting() == 0) // handed over before this query ends
                std::this_thread::yield();
        }
        if (frame == Frame(2, "?T") && asked == 5)
            HandlerRig::AtNextEventPoint([&] { rig.form.setTimerLevEnabled(false); });
    };
    rig.form.setTimerLevEnabled(true);
    rig.console.TimerLevTimer();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    EXPECT_EQ(outcome, RouteOutcome::Switched);
    ASSERT_EQ(rig.switches.seen.size(), 1u);
    EXPECT_TRUE(rig.switches.seen[0].inLoop);
    const std::vector<QByteArray> frames = rig.frames();
    const std::size_t at = rig.switches.seen[0].afterFrames;
    EXPECT_EQ(frames[at - 1], Frame(2, "?T")); // at the event point after 02's query
    for (std::size_t i = at; i < frames.size(); ++i)
        EXPECT_NE(frames[i], Frame(4, "?T")) << "frame " << i;
    EXPECT_GT(std::count(frames.begin() + std::ptrdiff_t(at), frames.end(), Frame(2, "?T")), 0);
    EXPECT_FALSE(rig.form.chkMeterValue(1));
}

// While a scan runs the boxes take no click: the handler's guard answers, and nothing changes
// but the status line, as for the operator's click.
TEST(ConsoleInstrument, DuringAScanTheBusyPointersGuardApplies) {
    InstrumentRig rig;
    rig.form.setMousePointer(11);
    rig.form.setStatusText("Checking 03");
    const std::vector<int> four{4};
    EXPECT_EQ(CallFromClient([&] { return rig.instrument.route(four, false, Patient()); }),
              RouteOutcome::ScanRunning);
    EXPECT_EQ(rig.state.Devices[4].Polling, -1);
    EXPECT_TRUE(rig.form.chkMeterValue(1));
    EXPECT_EQ(rig.form.statusText(), Spaces(20));
    EXPECT_TRUE(rig.switches.seen.empty());
}

// A call the window did not take within its limit never runs, not even later.
TEST(ConsoleInstrument, ACallGivenUpNeverRuns) {
    InstrumentRig rig;
    std::thread client([&] {
        EXPECT_EQ(rig.instrument.route(std::vector{4}, false,
                                       {std::chrono::steady_clock::now() + 20ms, nullptr}),
                  RouteOutcome::NoAnswer);
    });
    client.join(); // the window's thread ran no event meanwhile
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.state.Devices[4].Polling, -1);
    EXPECT_TRUE(rig.form.chkMeterValue(1));

    // The self-test's look at the port, on the window's thread too.
    ProgramCheck check = CallFromClient([&] { return rig.instrument.check(Patient()); });
    EXPECT_TRUE(check.answered);
    EXPECT_TRUE(check.portOpen);
    rig.port.setPortOpen(false);
    check = CallFromClient([&] { return rig.instrument.check(Patient()); });
    EXPECT_FALSE(check.portOpen);
}

} // namespace
