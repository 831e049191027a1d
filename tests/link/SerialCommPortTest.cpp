// The QSerialPort adapter on a real pseudo-terminal: the path every reading takes in production.
#include "link/SerialCommPort.h"
#include "ProcessUse.h"
#include "PtyEnd.h"
#include "QStringPrinting.h"
#include "RecordingUi.h"
#include "Waits.h"
#include "WorkDir.h"
#include "assembly/PortChoice.h"
#include "link/ProbeQueries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// Number 2 leads to the pseudo-terminal only through the map, so the device name checked below
// shows that the mapping was used.
TEST(SerialCommPort, OpensThroughThePortMappingAndCarriesBytesBothWays) {
    PtyEnd line;
    PortMap map;
    map.name(2, line.path());
    SerialCommPort port(map);
    SteadyClock clock;
    RecordingUi ui;
    std::int16_t portNo = 2;
    OpenCommPort({port, clock}, ui, portNo, 1);
    ASSERT_TRUE(port.portOpen()) << ui.all().toStdString();
    EXPECT_EQ(port.deviceName(), line.path());

    port.output(QByteArray("#05?T*"));
    EXPECT_EQ(line.receive(6), "#05?T*");

    // The length is explicit because the reply holds zero bytes, which would end a plain string
    // literal early.
    line.send(QByteArray("T\x00\x00\x80\x3f", 5));
    EXPECT_TRUE(port.waitForInput(2s));
    // The count pulls in what the line has delivered; the reply may come in pieces.
    EXPECT_TRUE(WaitUntil([&] { return port.inBufferCount() == 5; }, 2s)) << port.inBufferCount();
    // Reading hands over all five bytes and leaves the buffer empty, which the next count
    // confirms.
    EXPECT_EQ(port.input(), QByteArray("T\x00\x00\x80\x3f", 5));
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_FALSE(port.takeLost());
}

TEST(SerialCommPort, AMissingDeviceIsNotAvailable) {
    WorkDir dir;
    PortMap map;
    map.name(3, dir.filePath("no-such-tty"));
    SerialCommPort port(map);
    // Choosing a number does not need its device to exist; the missing device shows only when the
    // port is opened.
    port.setCommPort(3);
    try {
        port.setPortOpen(true);
        // Reached only if the open did not throw.
        FAIL() << "opened a missing device";
    } catch (const CommError& e) {
        EXPECT_EQ(e.number(), kPortNotAvailable);
    }
    EXPECT_FALSE(port.portOpen());
    // A closed port takes output and gives nothing.
    port.output("#01?v*");
    EXPECT_EQ(port.input(), QByteArray());
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_FALSE(port.waitForInput(1ms));
}

// A relative name never reaches the serial library, which would look for it under /dev ("ttyS0"
// is /dev/ttyS0 there, "bus/x" /dev/bus/x) and say "No such file or directory" of a path nobody
// named: it is not available, and the reason says so.
TEST(SerialCommPort, ARelativeDeviceIsNotAvailableWithTheTrueReason) {
    for (const char* device : {"ttyS0", "bus/probe", "./bus"}) {
        PortMap map;
        map.name(3, QString::fromLatin1(device));
        SerialCommPort port(map);
        port.setCommPort(3);
        try {
            port.setPortOpen(true);
            ADD_FAILURE() << "opened " << device;
        } catch (const CommError& e) {
            EXPECT_EQ(e.number(), kPortNotAvailable);
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QString::fromLatin1(device) +
                          ": not a full path: name the device from the root, as "
                          "/dev/ttyUSB0 or /dev/serial/by-id/...");
        }
        EXPECT_FALSE(port.portOpen());
    }
}

// 0 and 10 are the nearest numbers outside the range. 32767 is the largest std::int16_t, so the
// cast below leaves it unchanged.
TEST(SerialCommPort, PortNumbersOutsideOneToNineAreNotValid) {
    SerialCommPort port;
    for (int n : {0, -1, 10, 32767}) {
        try {
            port.setCommPort(static_cast<std::int16_t>(n));
            FAIL() << n;
        } catch (const CommError& e) {
            EXPECT_EQ(e.number(), kPortNumberNotValid) << n;
        }
    }
    EXPECT_NO_THROW(port.setCommPort(9));
    // Only the parity letter differs from the settings accepted on the next line.
    EXPECT_THROW(port.setSettings("9600,x,8,1"), CommError);
    EXPECT_NO_THROW(port.setSettings("9600,n,8,1"));
}

TEST(SerialCommPort, AHangUpClosesThePortAndQueriesFailWithoutSpinning) {
    PtyEnd line;
    PortMap map;
    map.name(4, line.path());
    SerialCommPort port(map);
    SteadyClock clock;
    port.setCommPort(4);
    port.setSettings(kPortSettings);
    port.setPortOpen(true);
    // Without this check a port that never opened would also make every query below fail, and the
    // test would show nothing about the hang-up.
    ASSERT_TRUE(port.portOpen());

    line.hangUp();
    // CPU time is measured, not elapsed time: a query that sleeps through its wait costs almost
    // nothing, while one that polls in a loop is charged for all of it.
    const double cpuBefore = CpuSeconds(kThisProcessCpuClock);
    QByteArray reply;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ReadLevel({port, clock}, "#01", reply));
    const double cpu = CpuSeconds(kThisProcessCpuClock) - cpuBefore;
    EXPECT_FALSE(port.portOpen());
    // Asking also resets the flag, so the second call must answer false.
    EXPECT_TRUE(port.takeLost());
    EXPECT_FALSE(port.takeLost()); // told once
    // Five queries on a spinning port would burn about 1.5 s of CPU.
    EXPECT_LT(cpu, 0.3);
}

} // namespace
