// Start-up, the version read, port choice and the program end.
#include "HandlerRig.h"
#include "QStringPrinting.h"
#include "console/CommandButton.h"
#include "console/ThreeDButton.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(Startup, LoadSetsTheWindowUpAndOpensTheDefaultPort) {
    HandlerRig rig;
    rig.port.setPortOpen(false);
    rig.console.Load(QString());
    EXPECT_EQ(rig.state.DefaultPort, 1);
    EXPECT_EQ(rig.form.caption(), " QRX HK42 FT71W DEMO SW 1.0 04/2013");
    EXPECT_EQ(rig.state.AddrPrefix, "#00");
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_EQ(rig.port.commPort(), 1);
    EXPECT_EQ(rig.form.selectedOption(), 0);
    EXPECT_EQ(rig.form.masked1Text(0), "01");
    EXPECT_EQ(rig.form.masked1Text(1), "10");
    EXPECT_NEAR(rig.form.frameDeviceWidth(0), 6630, 15); // the template at scale 2
    EXPECT_EQ(rig.form.pnlFieldFontSize(0), 36);
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(Startup, EachPortButtonNamesItsDevice) {
    PortMap map;
    map.name(2, "/dev/ttyUSB7");
    HandlerRig rig(map);
    rig.console.Load(QString());
    EXPECT_EQ(rig.form.optComm(0).toolTip(), "/dev/ttyS0");
    EXPECT_EQ(rig.form.optComm(1).toolTip(), "/dev/ttyUSB7");
    EXPECT_EQ(rig.form.optComm(3).toolTip(), "/dev/ttyS3");
}

TEST(Startup, OptionsPickThePrefixAndNameThePort) {
    HandlerRig rig;
    rig.port.setPortOpen(false);
    rig.port.setMissing({2});
    rig.console.Load(QStringLiteral("-x IEEE=07 COMM=2"));
    EXPECT_EQ(rig.state.AddrPrefix, "#07");
    EXPECT_EQ(rig.port.openAttempts(), std::vector<int>{2}); // named: no fallback
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"COMM PORT 2  Not Available"});
    EXPECT_EQ(rig.ui.icons[0], MessageIcon::Critical);
    EXPECT_EQ(rig.form.masked1Text(0), "01"); // loading goes on after the box
}

TEST(Startup, FallbackSelectsTheButtonOfThePortThatOpened) {
    HandlerRig rig;
    rig.port.setPortOpen(false);
    rig.port.setMissing({1, 2});
    rig.console.Load(QString());
    EXPECT_EQ(rig.port.openAttempts(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rig.form.selectedOption(), 2);
    EXPECT_TRUE(rig.ui.messages.empty());
}

// With the desktop's own hooks: a port that does not open says why in its button's tooltip (and
// on standard error), also at start-up, where the next port is taken without a box; once the
// port opens, the tooltip names its device again.
TEST(Startup, APortThatDoesNotOpenSaysWhyInItsTooltip) {
    ManualClock clock;
    FakePort port(clock);
    port.setMissing({1});
    QTemporaryDir work;
    ConsoleParts parts;
    for (int n = 1; n <= 4; ++n)
        parts.portMap.name(n, QStringLiteral("/dev/fake%1").arg(n));
    parts.scratchFile = ScratchFile(work.filePath("flt2str"));
    parts.port = &port;
    parts.clock = &clock;
    ConsoleAssembly console(std::move(parts));
    Form1& form = console.form();

    console.Load(QString());
    ASSERT_EQ(port.openAttempts(), (std::vector<int>{1, 2}));
    EXPECT_EQ(form.optComm(0).toolTip(), "/dev/fake1: no such device");
    EXPECT_EQ(form.optComm(1).toolTip(), "/dev/fake2");
    EXPECT_EQ(form.optComm(2).toolTip(), "/dev/fake3");

    port.setMissing({});
    console.console().OptCommClick(0);
    ASSERT_TRUE(port.portOpen());
    EXPECT_EQ(form.optComm(0).toolTip(), "/dev/fake1");
}

// The program end comes from inside Load, before the program shows its window: no port was
// opened and nothing went out. (The box and the end of the real program: BadInputTest.)
TEST(Startup, APortNumberThatIsNotValidEndsTheProgramBeforeAnyPortOpens) {
    HandlerRig rig;
    rig.port.setPortOpen(false);
    rig.port.clearRecord();
    rig.console.Load(QStringLiteral("COMM=x"));
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"COMM ID  0 NOT VALID"});
    EXPECT_EQ(rig.ui.ends, 1);
    EXPECT_TRUE(rig.port.openAttempts().empty());
    EXPECT_TRUE(rig.port.frames().empty());
    EXPECT_FALSE(rig.port.portOpen());
}

struct VersionCase {
    const char* name;
    std::vector<FakePort::Piece> reply;
    const char* status;
};
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

class VersionStatus : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionStatus, FirstActivationReadsTheVersion) {
    HandlerRig rig;
    rig.port.setResponder({});
    rig.port.reply("#00?v*", GetParam().reply);
    emit rig.form.firstActivated();
    EXPECT_EQ(rig.port.frames(), std::vector<QByteArray>{"#00?v*"});
    EXPECT_EQ(rig.form.statusText(), QString::fromLatin1(GetParam().status));
}

const char kReading[] = "Reading Version                     ";

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionStatus,
    testing::Values(VersionCase{"five characters", {{30ms, "V1.0*"}}, "Version Read"},
                    VersionCase{"three characters", {{30ms, "V1*"}}, kReading},
                    VersionCase{"star after 0.5 s", {{30ms, "HK42 V1.0"}, {501ms, "*"}}, kReading},
                    VersionCase{"silence", {}, kReading}));

TEST(PortChoice, AClickReopensThatPortAloneEvenTheOpenOne) {
    HandlerRig rig;
    rig.form.show();
    rig.port.setPortOpen(false);
    rig.port.setCommPort(3);
    rig.port.setPortOpen(true);
    rig.port.clearRecord();
    QTest::mouseClick(&rig.form.optComm(2), Qt::LeftButton);
    using E = FakePort::Event;
    ASSERT_EQ(rig.port.events().size(), 3u);
    EXPECT_EQ(rig.port.events()[0].kind, E::Close);
    EXPECT_EQ(rig.port.events()[2].kind, E::Open);
    EXPECT_EQ(rig.port.events()[2].port, 3);
    EXPECT_TRUE(rig.port.portOpen());

    rig.port.setMissing({4});
    QTest::mouseClick(&rig.form.optComm(3), Qt::LeftButton);
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"COMM PORT 4  Not Available"});
    EXPECT_FALSE(rig.port.portOpen()); // and no other port was tried
    EXPECT_EQ(rig.port.openAttempts(), (std::vector<int>{3, 4}));
}

// Exit and the window system's close end the program at once, also from inside the scan's event
// point: the scan must not go on to its next address.
void EndInsideScan(bool viaClose) {
    HandlerRig rig;
    rig.ui.endForReal = true;
    rig.idents = {{2, "FT71W A*"}, {3, "FT71W B*"}};
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == Frame(2, "?v") && rig.seen.size() > 4) { // the identity query of 02
            HandlerRig::AtNextEventPoint([&] {
                if (viaClose)
                    emit rig.form.closeRequested();
                else
                    QTest::mouseClick(&rig.form.cmdExit(), Qt::LeftButton);
            });
        }
        if (frame == Frame(3, "?v") && rig.seen.size() > 4)
            std::_Exit(3); // the scan went on
    };
    rig.form.show();
    rig.scan("01", "04");
    std::_Exit(4); // the scan came back
}

// The same from inside a polling pass: the pass must not ask its next address.
void EndInsidePolling() {
    HandlerRig rig;
    rig.ui.endForReal = true;
    rig.idents = {{2, "FT71W A*"}, {3, "FT71W B*"}};
    rig.levels[2] = [] { return LevelReply(1.0f); };
    rig.levels[3] = [] { return LevelReply(2.0f); };
    rig.form.show();
    rig.scan("01", "04");
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == Frame(2, "?T"))
            HandlerRig::AtNextEventPoint(
                [&] { QTest::mouseClick(&rig.form.cmdExit(), Qt::LeftButton); });
        if (frame == Frame(3, "?T"))
            std::_Exit(3); // the pass went on
    };
    rig.console.TimerLevTimer();
    std::_Exit(4); // the loop came back
}

TEST(ProgramEndDeathTest, ExitAtThePollingEventPointEndsAtOnce) {
    EXPECT_EXIT(EndInsidePolling(), testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, ExitAtTheScansEventPointEndsAtOnce) {
    EXPECT_EXIT(EndInsideScan(false), testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, WindowCloseAtTheScansEventPointEndsAtOnce) {
    EXPECT_EXIT(EndInsideScan(true), testing::ExitedWithCode(0), "");
}

} // namespace
