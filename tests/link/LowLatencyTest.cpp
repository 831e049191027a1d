// The request for low latency: words only for an adapter whose timer still holds replies back,
// and a pseudo-terminal left exactly as it was.
#include "link/LowLatency.h"
#include "PtyEnd.h"
#include "RecordingUi.h"
#include "assembly/PortChoice.h"
#include "link/SerialCommPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace probe;
using namespace probe::test;

namespace {

TEST(LowLatency, AdviceOnlyWhereTheTimerHoldsRepliesBack) {
    EXPECT_EQ(LatencyAdvice(QStringLiteral("ttyUSB0"), -1), QString()); // no timer: built-in, pty
    EXPECT_EQ(LatencyAdvice(QStringLiteral("ttyUSB0"), 0), QString());
    EXPECT_EQ(LatencyAdvice(QStringLiteral("ttyUSB0"), 1), QString());
    const QString words = LatencyAdvice(QStringLiteral("ttyUSB1"), 16);
    EXPECT_TRUE(
        words.startsWith(QStringLiteral("the USB adapter holds every reply back for 16 ms")))
        << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("udev rule")));
    EXPECT_TRUE(
        words.contains(QStringLiteral("echo 1 > /sys/class/tty/ttyUSB1/device/latency_timer")));
}

TEST(LowLatency, APseudoTerminalIsLeftAsItWas) {
    PtyEnd line;
    const int fd = ::open(line.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    EXPECT_EQ(RequestLowLatency(fd, line.path()), QString());
    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    ::close(fd);

    // Opened as the console opens it: no words, and bytes still go both ways.
    PortMap map;
    map.name(1, line.path());
    SerialCommPort port(map);
    SteadyClock clock;
    RecordingUi ui;
    std::int16_t portNo = 1;
    OpenCommPort({port, clock}, ui, portNo, 1);
    ASSERT_TRUE(port.portOpen()) << ui.all().toStdString();
    EXPECT_EQ(port.openAdvice(), QString());
    ASSERT_FALSE(ui.troubles.empty());
    EXPECT_EQ(ui.troubles.back(), std::make_pair(1, QString()));
    port.output(QByteArray("#05?T*"));
    EXPECT_EQ(line.receive(6), "#05?T*");
    line.send(QByteArray("T\x00\x00\x80\x3f", 5));
    EXPECT_TRUE(port.waitForInput(std::chrono::seconds(2)));
}

} // namespace
