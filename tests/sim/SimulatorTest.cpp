// The simulator on a real pseudo-terminal, driven from the console's end with plain POSIX I/O.
#include "sim/Simulator.h"
#include "PtyClient.h"
#include "TempDir.h"
#include "Waits.h"
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace probesim;
using namespace probesim::test;
using probe::test::TempDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Uses the error-code overload, so a missing path or one that is no symlink gives an empty string
// instead of throwing; a comparison with a device path then fails with both values printed.
std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string{} : target.string();
}

// Probes land in the order of the setups, so config.probes[0] belongs to the first one; a test can
// lean on that to change a parsed probe afterwards.
SimConfig withProbes(std::initializer_list<const char*> setups) {
    SimConfig config;
    for (const char* setup : setups)
        config.probes.push_back(parseProbeSetup(setup));
    return config;
}

// A test fills both pointers before it calls ask(), either through open() or by hand when the
// client has to connect through a link. Members go in reverse order, so the client closes its end
// before the simulator is destroyed.
class SimulatorOnPty : public testing::Test {
  protected:
    void open(SimConfig config) {
        sim = std::make_unique<Simulator>(std::move(config));
        sim->start();
        client = std::make_unique<PtyClient>(sim->devicePath());
    }

    // The whole reply to one frame; empty when nothing comes within 400 ms.
    std::string ask(std::string_view frame) {
        client->send(frame);
        return joined(client->collect(400ms, 100ms));
    }

    std::unique_ptr<Simulator> sim;
    std::unique_ptr<PtyClient> client;
};

// Address 00 answers ?v with the configured version text and stays silent on ?T. A probe without
// an ident answers with "FT71W " and its address, and a lead goes in front of the identity. Nobody
// is at 04, and ?x is no known query, so both expect silence.
TEST_F(SimulatorOnPty, AnswersLikeTheBoxAndItsProbes) {
    SimConfig config = withProbes({"01,value=1", "02,lead=ACK#,ident=FT71W 0312,value=12.5"});
    config.versionText = "HK42 V2.3*";
    open(config);
    const struct {
        const char* frame;
        // Level replies hold zero bytes, so they are built with an explicit length; from a bare
        // literal the string would end after the "T". The four data bytes are a float, lowest byte
        // first: 12.5 is 0x41480000 and goes out as 00 00 48 41.
        std::string reply;
    } cases[] = {
        {"#00?v*", "HK42 V2.3*"},
        {"#01?v*", "FT71W 01*"},
        {"#02?v*", "ACK#FT71W 0312*"},
        {"#01?T*", std::string("T\x00\x00\x80\x3F", 5)},
        {"#02?T*", std::string("T\x00\x00\x48\x41", 5)},
        {"#04?v*", ""},
        {"#04?T*", ""},
        {"#00?T*", ""},
        {"#01?x*", ""},
    };
    // Both sides go through hex() so that a failure shows zero and unprintable bytes.
    for (const auto& c : cases)
        EXPECT_EQ(hex(ask(c.frame)), hex(c.reply)) << c.frame;
}

TEST_F(SimulatorOnPty, TakesProbeChangesWhileRunning) {
    open(withProbes({"01,value=1"}));
    ProbeConfig p = parseProbeSetup("06,value=12.5");
    // No probe was at 06 when the simulator started, so setProbe adds one here, and the very next
    // query must already see it.
    sim->setProbe(p);
    EXPECT_EQ(hex(ask("#06?T*")), "54 00 00 48 41");
    EXPECT_TRUE(sim->removeProbe(1));
    EXPECT_EQ(ask("#01?T*"), "");
}

// One row of the table below. Each setup must use address 03, because the test sends its query
// there and expects that address in the ledger.
struct FaultCase {
    const char* name;
    const char* setup;
    std::string reply;                       // hex of everything that arrives
    std::chrono::milliseconds notBefore;     // the first byte comes no earlier than this
    std::chrono::milliseconds lastNotBefore; // and the last no earlier than this
    // Empty and FaultKind::None differ: empty means that no level left the simulator, None that
    // one left unharmed. A plain delay counts as None.
    std::optional<FaultKind> ledger;         // the ledger's entry; nothing: none sent
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of a dump of the object's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultsOnPty : public SimulatorOnPty, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultsOnPty, ShapeTheReplyOnTheLine) {
    const FaultCase& c = GetParam();
    open(withProbes({c.setup}));
    const auto sentAt = client->send("#03?T*");
    // The 800 ms wait has to outlast the late reply, whose first byte may take 350 ms or more.
    const auto chunks = client->collect(800ms, 150ms);
    EXPECT_EQ(hex(joined(chunks)), c.reply);
    // Silent and dropped replies yield no chunks, and front() or back() on an empty vector is
    // undefined.
    if (!chunks.empty()) {
        EXPECT_GE(chunks.front().at - sentAt, c.notBefore);
        // Split into 3 pieces with 60 ms gaps, the last piece leaves about 120 ms after the first;
        // the row asks for 100 ms, which leaves room for timer slack.
        EXPECT_GE(chunks.back().at - sentAt, c.lastNotBefore);
    }
    const auto ledger = sim->ledger();
    // An assertion that ends the test, since ledger[0] is read next.
    ASSERT_EQ(ledger.size(), c.ledger ? 1u : 0u);
    if (c.ledger) {
        EXPECT_EQ(ledger[0].address, 3);
        EXPECT_EQ(ledger[0].fault, *c.ledger);
        // Intact is about the fault, not just the bytes: the late and split rows deliver the right
        // five bytes and still must not count as intact.
        EXPECT_EQ(ledger[0].intact(), *c.ledger == FaultKind::None);
    }
}

// 1.00001 is 0x3F800054: its data bytes hold a "T" as well, for the garbled case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultsOnPty,
    testing::Values(
        FaultCase{"intact", "03,value=1", "54 00 00 80 3F", 0ms, 0ms, FaultKind::None},
        FaultCase{"delayed", "03,value=1,delay=80ms", "54 00 00 80 3F", 70ms, 0ms, FaultKind::None},
        FaultCase{"silent", "03,value=1,fault=silent", "", 0ms, 0ms, {}},
        FaultCase{"dropped", "03,value=1,drop=1", "", 0ms, 0ms, {}},
        FaultCase{"late", "03,value=1,fault=late", "54 00 00 80 3F", 350ms, 0ms, FaultKind::Late},
        FaultCase{"split", "03,value=1,fault=split:pieces=3,gap=60ms", "54 00 00 80 3F", 0ms, 100ms,
                  FaultKind::Split},
        FaultCase{"garbled", "03,value=1.0000100136,fault=garbled", "74 74 00 80 3F", 0ms, 0ms,
                  FaultKind::Garbled},
        FaultCase{"extra byte", "03,value=1,fault=extra", "54 00 00 80 3F 2A", 0ms, 0ms,
                  FaultKind::ExtraByte},
        FaultCase{"flood", "03,value=1,fault=flood:bytes=40", hex(std::string(40, 'U')), 0ms, 0ms,
                  FaultKind::Flood}));

TEST_F(SimulatorOnPty, AFloodOfTwoThousandBytesArrivesWhole) {
    open(withProbes({"03,fault=flood"}));
    client->send("#03?T*");
    EXPECT_EQ(client->readUntil(2000, 2s), std::string(2000, 'U'));
    // The read above stops at 2000 bytes, so this catches a flood that runs on past them.
    EXPECT_TRUE(client->collect(150ms, 50ms).empty());
}

TEST_F(SimulatorOnPty, SilentProbesIgnoreIdentityQueriesToo) {
    open(withProbes({"03,fault=silent", "04,drop=1"}));
    EXPECT_EQ(ask("#03?v*"), "");
    EXPECT_EQ(ask("#04?v*"), "");
}

TEST_F(SimulatorOnPty, ANoLevelProbeAnswersTheScanAndNeverALevelQuery) {
    open(withProbes({"03,fault=nolevel"}));
    EXPECT_EQ(ask("#03?v*"), "FT71W 03*");
    EXPECT_EQ(ask("#03?T*"), "");
    // Asked again after the ignored level query, to show that the silence on levels does not
    // spread to identity queries.
    EXPECT_EQ(ask("#03?v*"), "FT71W 03*");
}

TEST_F(SimulatorOnPty, PacingSpreadsTheBytesAtTheLineRate) {
    SimConfig config = withProbes({"02,value=12.5", "05,fault=flood:bytes=100"});
    config.pace = true;
    open(config);

    // Six bytes in and five out, each complete a byte time after the one ahead: the reply's first
    // byte comes seven byte times (7.3 ms) after the frame was written, its last eleven (11.5 ms).
    // Measured from the send, never between chunks: a client that reads late under load gets
    // several bytes in one chunk. The send is stamped before its write, so lateness on either
    // side only makes the times longer.
    auto sentAt = client->send("#02?T*");
    auto chunks = client->collect(400ms, 100ms);
    // Ends the test on a missing reply, before front() and back() are used.
    ASSERT_EQ(hex(joined(chunks)), "54 00 00 48 41");
    EXPECT_GE(chunks.front().at - sentAt, 6.8ms);
    EXPECT_GE(chunks.back().at - sentAt, 11ms);

    // 6 + 100 byte times: 110.4 ms.
    sentAt = client->send("#05?T*");
    chunks = client->collect(400ms, 100ms);
    ASSERT_EQ(joined(chunks).size(), 100u);
    // 106 byte times of 1.0417 ms make 110.4 ms; the bound sits about 5 ms below that.
    EXPECT_GE(chunks.back().at - sentAt, 105ms);
}

TEST(SimulatorLog, ItsFirstLineTiesItsClockToTheMachines) {
    TempDir dir;
    SimConfig config;
    config.logFile = (dir.path() / "wire.log").string();
    // Both clocks are read before and after the constructor, so the zero point it logs must lie
    // between the two readings. The simulator is never started: construction alone writes the
    // line.
    const auto steadyBefore = std::chrono::steady_clock::now();
    const auto wallBefore = std::chrono::system_clock::now();
    auto sim = std::make_unique<Simulator>(config);
    const auto steadyAfter = std::chrono::steady_clock::now();
    const auto wallAfter = std::chrono::system_clock::now();
    // Destroying the simulator closes the log, so the line is in the file before it is read.
    sim.reset();

    std::ifstream file(dir.path() / "wire.log");
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    double seconds = 0;
    int year, month, day, hour, minute;
    double second = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "      0.000 --   clock: 0 ms is %lf s on the steady clock, "
                          "%4d-%2d-%2dT%2d:%2d:%lfZ",
                          &seconds, &year, &month, &day, &hour, &minute, &second),
              7)
        << line;
    const auto asSteady = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    // Printed to the microsecond.
    EXPECT_GE(seconds, asSteady(steadyBefore) - 1e-6);
    EXPECT_LE(seconds, asSteady(steadyAfter) + 1e-6);
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    // timegm reads the fields as UTC, where mktime would apply the local time zone. The seconds
    // stay out of the tm, which holds whole ones only, and are added with their fraction.
    const double wall = double(::timegm(&utc)) + second;
    const auto asWall = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    // A double holding some 1.7 billion seconds moves in steps of about 0.24 microseconds, so the
    // slack is wider than on the steady clock.
    EXPECT_GE(wall, asWall(wallBefore) - 2e-6);
    EXPECT_LE(wall, asWall(wallAfter) + 2e-6);
}

TEST_F(SimulatorOnPty, LogsEveryFrameAndEveryLevelSent) {
    TempDir dir;
    // The sine at 05 changes with time, so its level has no fixed expected value; the reply is
    // kept and compared with the ledger instead.
    SimConfig config = withProbes({"02,value=12.5", "05,value=sine:amp=5,period=2s,offset=1"});
    config.logFile = (dir.path() / "wire.log").string();
    open(config);
    const SimTime before = sim->now();
    // The two bytes ahead of the "#" belong to no frame. They must not spoil the query behind
    // them, and they are logged as noise.
    EXPECT_EQ(ask("zz#02?T*").size(), 5u);
    EXPECT_EQ(ask("#02?v*"), "FT71W 02*");
    const std::string level05 = ask("#05?T*");
    EXPECT_EQ(ask("#07?T*"), "");
    // The query to 07 gets no reply that would prove it was read, so wait for the fourth frame
    // before taking the lists.
    ASSERT_TRUE(sim->waitForFrames(4, 1s));

    const auto frames = sim->frames();
    std::vector<std::string> bytes;
    for (const WireEntry& f : frames)
        bytes.push_back(f.bytes);
    // frames() holds complete frames without the noise; wire() has the noise entry as well.
    EXPECT_EQ(bytes, (std::vector<std::string>{"#02?T*", "#02?v*", "#05?T*", "#07?T*"}));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GE(frames[i].at, before);
        EXPECT_LE(frames[i].at, sim->now());
        if (i > 0) {
            EXPECT_GT(frames[i].at, frames[i - 1].at);
        }
    }
    EXPECT_EQ(frames[3].note, "nobody at 07");

    const auto wire = sim->wire();
    const auto noise = std::find_if(wire.begin(), wire.end(), [](const WireEntry& e) {
        return e.kind == WireEntry::Kind::Noise;
    });
    ASSERT_NE(noise, wire.end());
    EXPECT_EQ(noise->bytes, "zz");

    const auto ledger = sim->ledger();
    // Only levels enter the ledger: the identity reply and the unanswered query to 07 add nothing,
    // which leaves 02 and 05.
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[0].address, 2);
    EXPECT_EQ(ledger[0].value, 12.5f);
    EXPECT_EQ(ledger[0].raw, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x48, 0x41}));
    EXPECT_TRUE(ledger[0].intact());
    EXPECT_GE(ledger[0].at, frames[0].at);
    EXPECT_EQ(ledger[1].address, 5);
    EXPECT_EQ(levelReply(ledger[1].value), level05); // what the console got is what was logged
    EXPECT_EQ(levelBytes(ledger[1].value), ledger[1].raw);

    sim.reset(); // flushes and closes the file
    std::ifstream file(dir.path() / "wire.log");
    std::stringstream text;
    text << file.rdbuf();
    // A log line shows the bytes in hex, then as text between bars with a dot for the unprintable
    // ones, then a note.
    EXPECT_NE(text.str().find(" RX  23 30 32 3F 54 2A  |#02?T*|  02 level 12.5\n"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find(" TX  54 00 00 48 41  |T..HA|  02 level 12.5\n"), std::string::npos);
    EXPECT_NE(text.str().find(" NZ  7A 7A  |zz|"), std::string::npos);
    EXPECT_NE(text.str().find("|#07?T*|  nobody at 07"), std::string::npos);
}

TEST_F(SimulatorOnPty, SurvivesTheConsoleClosingAndReopeningThePort) {
    open(withProbes({"01,value=1"}));
    EXPECT_EQ(ask("#01?T*").size(), 5u);
    // The old client closes before the new one opens, so for a moment no client has the port open.
    client.reset();
    client = std::make_unique<PtyClient>(sim->devicePath());
    EXPECT_EQ(ask("#01?T*").size(), 5u);
}

TEST_F(SimulatorOnPty, HangsUpAndComesBackOnAFreshDeviceThatTheLinkFollows) {
    TempDir dir;
    const fs::path link = dir.path() / "bus";
    SimConfig config = withProbes({"01,value=1"});
    config.linkPath = link.string();
    // Built by hand instead of with open(), so that the client can connect through the link.
    sim = std::make_unique<Simulator>(config);
    sim->start();
    const std::string first = sim->devicePath();
    EXPECT_EQ(linkTarget(link), first);
    client = std::make_unique<PtyClient>(link.string());
    EXPECT_EQ(ask("#01?v*"), "FT71W 01*");

    sim->hangUp();
    EXPECT_FALSE(sim->lineUp());
    EXPECT_EQ(sim->devicePath(), "");
    EXPECT_TRUE(client->waitForHangUp(1s));
    // symlink_status looks at the link itself. A plain exists(link) would follow it and also
    // report false for a dangling link, hiding one left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)))
        << "a link left while the line is down names a pty number that another program may get";

    // The old device stays held while our client keeps it open, so the new one differs.
    const std::string second = sim->restore();
    EXPECT_TRUE(sim->lineUp());
    EXPECT_NE(second, first);
    EXPECT_EQ(sim->devicePath(), second);
    EXPECT_EQ(linkTarget(link), second);
    EXPECT_EQ(sim->restore(), second); // already up: nothing changes

    // The new client opens before the assignment destroys the old one, so the first device is held
    // until here.
    client = std::make_unique<PtyClient>(link.string());
    EXPECT_EQ(ask("#01?v*"), "FT71W 01*");
    // One frame from before the hang-up and one from after: the record survives the change of
    // device.
    EXPECT_EQ(sim->frames().size(), 2u);

    client.reset();
    // The simulator is a fixture member and would outlive the local folder, so it is destroyed
    // here, while the link's removal can still be checked.
    sim.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(SimulatorLink, ReplacesAnOldLinkButNeverAFile) {
    TempDir dir;
    const fs::path link = dir.path() / "bus";
    fs::create_symlink("/dev/null", link);
    SimConfig config;
    config.linkPath = link.string();
    {
        // The link is already in place after construction, without start().
        Simulator sim(config);
        EXPECT_EQ(linkTarget(link), sim.devicePath());
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // simulator meets its path.
    std::ofstream(dir.path() / "file") << "keep me";
    config.linkPath = (dir.path() / "file").string();
    EXPECT_THROW(Simulator{config}, std::runtime_error);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "file"));
}

// A thread that meets an error ends, says why and calls back, so that the program stops and its
// link goes with the simulator (it used to abort, link left behind): here a flood larger than a
// string can hold, which the options refuse long before.
TEST(SimulatorLifetime, AThreadThatFailsSaysWhyAndTheLinkGoesWithTheSimulator) {
    TempDir dir;
    const fs::path link = dir.path() / "bus";
    SimConfig config = withProbes({"01,fault=flood"});
    config.probes[0].fault.floodBytes = std::numeric_limits<std::size_t>::max();
    config.linkPath = link.string();
    auto sim = std::make_unique<Simulator>(config);
    // Atomic, because the simulator's thread sets it while the test polls it.
    std::atomic<bool> told{false};
    sim->start([&told] { told = true; });
    PtyClient client(link.string());
    client.send("#01?T*");
    EXPECT_TRUE(probe::test::WaitUntil([&told] { return told.load(); }, 2s));
    // Read right after the callback was seen, so the reason must be stored before the callback is
    // made.
    EXPECT_NE(sim->failure(), "");
    // The callback refers to told, which was declared after sim and would be destroyed first;
    // ending the simulator here keeps that reference valid for as long as it is used.
    sim.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(SimulatorLifetime, StartsStopsAndStopsAgain) {
    Simulator sim(withProbes({"01,value=1"}));
    EXPECT_FALSE(sim.running());
    sim.start();
    // A second start() on a running simulator changes nothing, just as the second stop() below
    // does on a stopped one.
    sim.start();
    EXPECT_TRUE(sim.running());
    sim.stop();
    EXPECT_FALSE(sim.running());
    sim.stop();
    sim.start(); // and the destructor stops a running one
    PtyClient client(sim.devicePath());
    client.send("#01?T*");
    EXPECT_EQ(client.readUntil(5, 1s).size(), 5u);
}

} // namespace
