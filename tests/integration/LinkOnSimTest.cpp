// The probe link end to end: QSerialPort on a pseudo-terminal served by probe-sim.
#include "SimRig.h"

#include "RecordingUi.h"
#include "assembly/PortChoice.h"
#include "link/LevelDecoding.h"
#include "link/ProbeQueries.h"
#include "link/SerialCommPort.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;

namespace {

// The simulator answers as port 2 only, so the opening must move on from port 1 before the
// version, ident and level queries can run over the real serial port. The frame list at the end
// covers the whole exchange, so an extra or repeated query fails the test.
TEST(LinkOnSim, VersionIdentityAndLevelThroughTheRealPort) {
    probesim::SimConfig config;
    config.probes = {SimProbe(3, "FT71W 0303", 12.5)};
    // The ident compared below is the bare text, so these lead-in characters must not end up in
    // the reply.
    config.probes[0].leadIn = "ACK#";
    SimLine line(config, 2);

    WorkDir dir;
    const ScratchFile scratch(dir.filePath("flt2str"));
    SerialCommPort port(line.ports());
    SteadyClock clock;
    RecordingUi ui;
    std::int16_t portNo = 1; // port 1 names nothing: the fallback finds port 2
    OpenCommPort({port, clock}, ui, portNo, 0);
    ASSERT_TRUE(port.portOpen()) << ui.all().toStdString();
    EXPECT_EQ(portNo, 2);
    // Buttons count from 0, so port 2 is button 1.
    EXPECT_EQ(ui.selected, 1);

    const Link link{port, clock};
    EXPECT_TRUE(ReadVersion(link, "#00"));
    QByteArray reply;
    EXPECT_TRUE(QueryProbe(link, "#03", "?v", reply));
    EXPECT_EQ(reply, "FT71W 0303");
    EXPECT_TRUE(ReadLevel(link, "#03", reply));
    // 12.5 has an exact float form, so plain equality is enough.
    EXPECT_EQ(BytesToSingle(reply, scratch), 12.5f);
    EXPECT_FALSE(QueryProbe(link, "#04", "?v", reply)); // nobody there

    // The unanswered query to #04 also left its frame, and just one.
    EXPECT_EQ(line.frames(), (std::vector<QByteArray>{"#00?v*", "#03?v*", "#03?T*", "#04?v*"}));
}

TEST(LinkOnSim, PacedRepliesInPiecesStillReadRight) {
    probesim::SimConfig config;
    config.pace = true;
    config.probes = {SimProbe(7, "FT71W 0707", -3.75)};
    // Replies arrive in pieces. Three reads in a row also show that no bytes of one reply spill
    // into the next.
    config.probes[0].fault.kind = probesim::FaultKind::Split;
    SimLine line(config, 3);

    SerialCommPort port(line.ports());
    SteadyClock clock;
    RecordingUi ui;
    std::int16_t portNo = 3;
    OpenCommPort({port, clock}, ui, portNo, 1);
    ASSERT_TRUE(port.portOpen());
    WorkDir dir;
    const ScratchFile scratch(dir.filePath("flt2str"));
    QByteArray reply;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ReadLevel({port, clock}, "#07", reply)) << i;
        EXPECT_EQ(BytesToSingle(reply, scratch), -3.75f);
    }
}

} // namespace
