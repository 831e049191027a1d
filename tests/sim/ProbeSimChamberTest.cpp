// probe-sim's chamber as a calibration script meets it: the generator and the meter on SCPI over
// a real socket, PyVISA among the clients, the probes on the real pty reading the model's field
// where the script put them, and the truth the program prints.
#include "ChildProgram.h"
#include "PtyClient.h"
#include "TempDir.h"

#include "sim/ChamberModel.h"
#include "sim/ChamberTruth.h"
#include "sim/ProbeModel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace probesim;
using namespace probesim::test;
using probe::test::TempDir;
using namespace std::chrono_literals;

namespace {

// A line-at-a-time SCPI client on a raw socket.
class ScpiLine {
  public:
    // The constructor only records whether the connection was made, since a googletest ASSERT
    // cannot return from a constructor. A test asserts connected() before it asks anything.
    explicit ScpiLine(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The address and the port both go into the structure in network byte order, hence htonl
        // here and htons below.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ScpiLine() { ::close(m_fd); }
    bool connected() const { return m_connected; }

    void send(const std::string& line) {
        const std::string out = line + "\n";
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would
        // end the whole test binary. A failed ASSERT leaves only this function, so the calling
        // test goes on.
        ASSERT_EQ(::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
    }
    // The reply line, or "(none)" after two seconds.
    std::string ask(const std::string& line) {
        send(line);
        std::string in;
        // TCP keeps no line boundaries, so a reply may come in several pieces and is gathered
        // until its newline.
        while (in.find('\n') == std::string::npos) {
            pollfd p{m_fd, POLLIN, 0};
            char buf[512];
            // The two seconds count afresh for each piece, not for the whole reply.
            if (::poll(&p, 1, 2000) <= 0)
                return "(none)";
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // Zero means that the program closed the connection, a negative value an error.
            // Neither can complete the line.
            if (n <= 0)
                return "(none)";
            in.append(buf, static_cast<std::size_t>(n));
        }
        // Whatever came after the first newline is dropped with the local buffer, so each call
        // must ask for exactly one reply line.
        return in.substr(0, in.find('\n'));
    }

  private:
    int m_fd = -1;
    bool m_connected = false;
};

// Asks one probe for its level and decodes the five-byte answer: the letter T, then a 32-bit float
// with its lowest byte first.
float levelOf(PtyClient& bus, int address) {
    bus.send("#" + twoDigits(address) + "?T*");
    const std::string reply = bus.readUntil(5, 1s);
    EXPECT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply.substr(0, 1), "T");
    std::uint32_t bits = 0;
    // Going from the last byte to the first puts the highest byte on top: 00 00 80 3F becomes
    // 0x3F800000, which is 1.0. The cast to unsigned char keeps bytes from 0x80 up from spreading
    // their sign over the bits already gathered.
    for (int i = 4; i >= 1; --i)
        bits = bits << 8 | static_cast<unsigned char>(reply[static_cast<std::size_t>(i)]);
    return std::bit_cast<float>(bits);
}

// "TCPIP::127.0.0.1::40123::SOCKET" gives 40123.
int portOf(const std::string& resource) {
    const std::string head = "TCPIP::127.0.0.1::";
    // Anything of another shape gives -1, which the callers' check for a port above 0 catches.
    if (resource.rfind(head, 0) != 0 || !resource.ends_with("::SOCKET"))
        return -1;
    // stoi stops at the first character that is no digit, so the "::SOCKET" behind the number does
    // no harm.
    return std::stoi(resource.substr(head.size()));
}

TEST(ProbeSimChamber, ServesItsInstrumentsAndItsProbesReadTheFieldWhereTheyStand) {
    TempDir dir;
    const std::string link = (dir.path() / "bus").string();
    // Port 0 lets the program take a free port. Probes 01 and 02 read the field at opposite
    // corners of the grid, and 03 has a constant value as the control.
    ChildProgram sim({"--link", link, "--chamber", "0", "--probe",
                      "01,ident=FT71W 0101,value=field:point=A1", "--probe",
                      "02,ident=FT71W 0102,value=field:point=D4", "--probe", "03,value=12.5"});
    // The device path is the first line on stdout and the chamber's resource the second, so the
    // two reads must stay in this order.
    ASSERT_EQ(sim.readLine(3s).rfind("/dev/pts/", 0), 0u);
    const int port = portOf(sim.readLine(3s));
    ASSERT_GT(port, 0);
    ScpiLine scpi(port);
    ASSERT_TRUE(scpi.connected());
    PtyClient bus(link);

    // The output off: the probes read their floor, the meter its own.
    EXPECT_FLOAT_EQ(levelOf(bus, 1), float(kProbeFloorVm));
    EXPECT_EQ(scpi.ask("MEAS:POW?"), "-60.000");

    constexpr double f = 266671261; // the failing frequency
    // None of these commands is a query, so nothing is read back. The meter query that follows on
    // the same connection brings the first reply after them, before the probes are read over the
    // pty.
    scpi.send("FREQ 266.671261 MHZ;POW -10;OUTP ON");
    const double forward = forwardDbm(-10, f);
    // The meter answers with three decimals, so the tolerance is half of the last one.
    EXPECT_NEAR(std::stod(scpi.ask("MEAS:POW?")), forward, 0.0005);
    const auto H = Polarisation::Horizontal;
    const auto V = Polarisation::Vertical;
    // Points count along the rows from 0: A1 is 0, B3 is 1 * 4 + 2 = 6 and D4 is 15. The identity
    // matters because a probe set up without a bias gets one worked out from it.
    auto expected = [&](int point, Polarisation pol, const char* identity) {
        return float(probeReadingVm(fieldVm(point, f, pol, forward), probeBiasDb(identity)));
    };
    EXPECT_FLOAT_EQ(levelOf(bus, 1), expected(0, H, "FT71W 0101"));
    EXPECT_FLOAT_EQ(levelOf(bus, 2), expected(15, H, "FT71W 0102"));
    EXPECT_FLOAT_EQ(levelOf(bus, 3), 12.5f); // a probe of its own stays as it is

    // The script moves probe 01 and turns the antenna.
    EXPECT_EQ(scpi.ask("PROB:POIN \"B3\",(@1);ANT:POL VERT;PROB:POIN?;*OPC?"), "\"B3\",\"D4\";1");
    EXPECT_FLOAT_EQ(levelOf(bus, 1), expected(6, V, "FT71W 0101"));
    EXPECT_FLOAT_EQ(levelOf(bus, 2), expected(15, V, "FT71W 0102"));
    // An empty error queue shows that the chamber took every command sent before.
    EXPECT_EQ(scpi.ask("SYST:ERR?"), "0,\"No error\"");

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_NE(sim.allErr().find("chamber: signal generator, amplifier"), std::string::npos);
}

// What a lab's script would do first, with Debian's PyVISA and its pure-Python backend.
TEST(ProbeSimChamber, AnswersPyVisa) {
    ChildProgram sim({"--chamber", "0", "--probe", "01,value=field"});
    // The first line is the device path, which this test does not need but has to read to reach
    // the resource line.
    ASSERT_FALSE(sim.readLine(3s).empty());
    const int port = portOf(sim.readLine(3s));
    ASSERT_GT(port, 0);
    ChildProgram python({PYVISA_CHAMBER_SCRIPT, std::to_string(port)}, PYVISA_PYTHON);
    // The script's exit status is asserted first, with its stderr as the message, because its
    // output means little if it broke off.
    ASSERT_EQ(python.wait(20s), 0) << python.allErr();
    EXPECT_EQ(python.allOut(), "probe-sim,simulated chamber,0," PROBE_VERSION "\n"
                               "100000000\n"
                               "1\n"
                               "53.0\n"
                               "\"C2\"\n"
                               "0,\"No error\"\n");
}

TEST(ProbeSimChamber, APortInUseEndsItWithStatusOneAndNoLinkLeft) {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 from the initialisation, so the kernel picks a free one, and getsockname
    // below tells which. The socket stays open until the end of the test, so the program finds the
    // port taken.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    TempDir dir;
    const std::filesystem::path link = dir.path() / "bus";
    ChildProgram sim({"--link", link.string(), "--chamber", port, "--probe", "01,value=field"});
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_NE(sim.allErr().find("the chamber cannot listen on 127.0.0.1:" + port),
              std::string::npos);
    // symlink_status looks at the link itself. A plain exists would follow it and also report
    // false for a link left pointing at a vanished device.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    ::close(taken);
}

TEST(ProbeSimChamber, PrintsTheTruthTheLibraryGives) {
    ChildProgram truth({"--chamber-truth", "--truth-ec", "10"});
    ASSERT_EQ(truth.wait(), 0);
    // The same field strength, 10, goes to the program and to the library, and the two texts must
    // agree to the byte.
    EXPECT_EQ(truth.allOut(), truthCsv(chamberTruth(calibrationFrequencies(), 10)));
}

} // namespace
