// The probe-sim executable as a technician runs it: device path on stdout, signals, exit codes.
#include "ChildProgram.h"
#include "PtyClient.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace probesim::test;
using probe::test::TempDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(ProbeSimProgram, PrintsTheDeviceAnswersFollowsSignalsAndCleansUp) {
    TempDir dir;
    const fs::path link = dir.path() / "bus";
    ChildProgram sim({"--link", link.string(), "--probe", "04,ident=FT71W 0412,value=1"});
    // The device line also serves as the sign that the program is up. The link is looked at only
    // after it.
    const std::string device = sim.readLine(3s);
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    EXPECT_EQ(fs::read_symlink(link).string(), device);
    {
        PtyClient client(link.string());
        client.send("#04?T*");
        // The letter T and then 1.0 as a float with its lowest byte first: 0x3F800000 is sent as
        // 00 00 80 3F.
        EXPECT_EQ(hex(client.readUntil(5, 1s)), "54 00 00 80 3F");
        client.send("#04?v*");
        // Eleven bytes are the ten characters of the identity and the closing "*".
        EXPECT_EQ(client.readUntil(11, 1s), "FT71W 0412*");

        // SIGUSR1 hangs the line up and SIGUSR2 brings it back. The hang-up is awaited in between,
        // so that the two signals are seen as separate steps.
        sim.signal(SIGUSR1);
        EXPECT_TRUE(client.waitForHangUp(2s));
        sim.signal(SIGUSR2);
        // The line comes back with a device path printed anew, and the link has to lead to that
        // one.
        const std::string again = sim.readLine(3s);
        EXPECT_EQ(again.rfind("/dev/pts/", 0), 0u) << again;
        EXPECT_EQ(fs::read_symlink(link).string(), again);
    }
    // The earlier client held the device that hung up, so a new one is opened through the link, as
    // a console would reconnect.
    PtyClient client(link.string());
    client.send("#00?v*");
    // Address 00 is answered by the box itself with its version text, ten bytes with the "*".
    EXPECT_EQ(client.readUntil(10, 1s), "HK42 V1.0*");

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    // The link's own status is asked for, so a link left dangling would still count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_NE(sim.allErr().find("probe 04"), std::string::npos);
}

// Whatever stops it removes its link: a closed terminal and Ctrl+\\ as well as Ctrl+C.
TEST(ProbeSimProgram, EveryStoppingSignalRemovesTheLink) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // Each signal gets its own directory and process, so a link left by one cannot be taken
        // for another's.
        TempDir dir;
        const fs::path link = dir.path() / "bus";
        ChildProgram sim({"--link", link.string()});
        // Waiting for the device line makes sure that the program has started before the signal
        // goes out, or the test would not show any cleaning up.
        ASSERT_EQ(sim.readLine(3s).rfind("/dev/pts/", 0), 0u) << sig;
        ASSERT_TRUE(fs::is_symlink(link)) << sig;
        sim.signal(sig);
        EXPECT_EQ(sim.wait(), 0) << sig;
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << sig;
    }
}

// One command line with the status and words it must end with. An empty out or err is found in any
// text, so it checks nothing on that stream.
struct ExitCase {
    std::vector<std::string> args;
    int status;
    const char* out; // part of stdout
    const char* err; // part of stderr
};

// googletest finds this function by its argument's type and prints the arguments with a failed
// case, in place of the raw bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << (a.empty() ? "''" : a) << ' ';
}

class ProbeSimExit : public testing::TestWithParam<ExitCase> {};

TEST_P(ProbeSimExit, WithTheRightStatusAndWords) {
    ChildProgram sim(GetParam().args);
    // The program is waited for first, so that its output is complete when it is searched.
    EXPECT_EQ(sim.wait(), GetParam().status);
    EXPECT_NE(sim.allOut().find(GetParam().out), std::string::npos);
    EXPECT_NE(sim.allErr().find(GetParam().err), std::string::npos);
}

// Status 2 stands for a command line that is refused, 1 for a file that cannot be written or read,
// and 0 for help and a printed truth.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeSimExit,
    testing::Values(
        ExitCase{{"--help"}, 0, "Usage: probe-sim", ""},
        ExitCase{{"--bogus"}, 2, "", "probe-sim: unknown option '--bogus'\nTry 'probe-sim --help'"},
        ExitCase{{"--probe", "3,fault=wobble"}, 2, "", "probe 03: unknown fault 'wobble'"},
        ExitCase{{"--chaos", "2"}, 2, "", "between 0 and 1"},
        // Taken once and then aborted at the first query, leaving the link behind.
        ExitCase{{"--probe", "3,fault=flood:bytes=99999999999999"}, 2, "", "at most 1000000 bytes"},
        ExitCase{{"--log", "/nonexistent/dir/x.log"}, 1, "", "cannot write the log file"},
        ExitCase{{"--probe", "03,value=field"}, 2, "", "probe 03 reads the chamber's field"},
        ExitCase{{"--chamber-truth"},
                 0,
                 "frequency_hz,polarisation,method,status,reference,",
                 "V constant-field: PASS, 3 concessions of 7 allowed"},
        ExitCase{{"--replay", "/nonexistent/run.csv"},
                 1,
                 "",
                 "probe-sim: cannot read the recording /nonexistent/run.csv\n"}));

} // namespace
