// probe-console's command line: the recording and the broker taken out from anywhere, the rest
// left as the text where the port options are found.
#include "ConsoleCommandLine.h"
#include "CommandLineOptions.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Passed in rather than asked of the machine, so that the text built from it,
// "probe-console/bench7" in the last test, is the same wherever the tests run.
const QString kHostName = QStringLiteral("bench7");

// One command line and what both readers must make of it: the first three results come from
// ReadConsoleCommandLine, the last three from ReadCommandLineOptions run on the port options left
// over.
struct LineCase {
    QStringList arguments;
    QString recordFile;
    QString broker; // the broker's host; empty: no broker
    QString portOptions;
    QByteArray addrPrefix; // what the console then finds in the port options
    // The rows without COMM= expect 1, the number the test hands to ReadCommandLineOptions.
    int portNo;
    // -1 in the rows whose port options hold COMM=, 0 in the others.
    int portNamed;
};
// GoogleTest finds this by argument-dependent lookup and names a failing row with it. Each
// argument gets its own quotes, so "COMM=3.csv" after "--record" is told from one argument with a
// space in it, and an empty argument still shows.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << c.arguments.join(QStringLiteral("\" \"")).toStdString() << '"';
}

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, AreTakenApart) {
    const LineCase& c = GetParam();
    const ConsoleCommandLine line = ReadConsoleCommandLine(c.arguments, kHostName);
    EXPECT_EQ(line.error, QString());
    EXPECT_EQ(line.recordFile, c.recordFile);
    // Checks both ways: a broker where none was asked for fails as much as a missing one. EXPECT
    // does not stop the test, so the optional is tested again before it is dereferenced.
    EXPECT_EQ(line.mqtt.has_value(), !c.broker.isEmpty());
    if (line.mqtt) {
        EXPECT_EQ(line.mqtt->host, c.broker);
    }
    EXPECT_EQ(line.portOptions, c.portOptions);
    // The leftover text goes through the second reader too, because a file name left in it would
    // only do harm there. With COMM=4 and the file "IEEE=09 COMM=2.csv", the result has to be port
    // 4 and prefix #00, not #09.
    const CommandLineOptions options = ReadCommandLineOptions(line.portOptions, 1);
    EXPECT_EQ(options.addrPrefix, c.addrPrefix);
    EXPECT_EQ(options.portNo, c.portNo);
    EXPECT_EQ(options.portNamed, c.portNamed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    testing::Values(
        LineCase{{}, "", "", "", "#00", 1, 0},
        LineCase{{"IEEE=07", "COMM=2"}, "", "", "IEEE=07 COMM=2", "#07", 2, -1},
        LineCase{{"--record", "run.csv"}, "run.csv", "", "", "#00", 1, 0},
        // Anywhere on the line, either form.
        LineCase{{"IEEE=07", "--record", "run.csv", "COMM=2"},
                 "run.csv",
                 "",
                 "IEEE=07 COMM=2",
                 "#07",
                 2,
                 -1},
        LineCase{
            {"COMM=2", "--record=/data/run 3.csv"}, "/data/run 3.csv", "", "COMM=2", "#00", 2, -1},
        // A file name holding an option's text names no port and no address.
        LineCase{{"--record", "COMM=3.csv"}, "COMM=3.csv", "", "", "#00", 1, 0},
        LineCase{{"--record=IEEE=09.csv", "COMM=2"}, "IEEE=09.csv", "", "COMM=2", "#00", 2, -1},
        LineCase{{"COMM=4", "--record", "IEEE=09 COMM=2.csv"},
                 "IEEE=09 COMM=2.csv",
                 "",
                 "COMM=4",
                 "#00",
                 4,
                 -1},
        // Both outputs; the broker's values are its own, whatever they read like.
        LineCase{{"--mqtt", "mqtt://broker", "IEEE=05", "--record", "a.csv"},
                 "a.csv",
                 "broker",
                 "IEEE=05",
                 "#05",
                 1,
                 0},
        LineCase{{"--record=a.csv", "--mqtt-topic", "lab/COMM=4", "--mqtt=mqtt://b", "COMM=3"},
                 "a.csv",
                 "b",
                 "COMM=3",
                 "#00",
                 3,
                 -1},
        LineCase{{"--mqtt-topic", "--record", "--mqtt", "mqtt://b"}, "", "b", "", "#00", 1, 0},
        // Words the console does not know stay where the port options are searched, as before.
        LineCase{{"--recording", "COMM=2"}, "", "", "--recording COMM=2", "#00", 2, -1}));

struct BadCase {
    QStringList arguments;
    // A part of the message, not the whole: the test looks for it anywhere in the error.
    const char* says;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << '"' << c.arguments.join(QStringLiteral("\" \"")).toStdString() << '"';
}

class BadLines : public testing::TestWithParam<BadCase> {};

TEST_P(BadLines, AreUsageErrors) {
    const BadCase& c = GetParam();
    const ConsoleCommandLine line = ReadConsoleCommandLine(c.arguments, kHostName);
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.says))) << line.error.toStdString();
}

// A value can be missing in several ways: nothing after the option, nothing after the equals sign,
// or an empty argument. Repeats count across both forms, and --scpi takes the next word as its
// value even when it reads like a port option, so "--scpi COMM=2" is an error and not port 2.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLines,
    testing::Values(BadCase{{"--record"}, "--record needs a file name"},
                    BadCase{{"COMM=2", "--record"}, "--record needs a file name"},
                    BadCase{{"--record="}, "--record needs a file name"},
                    BadCase{{"--record", ""}, "--record needs a file name"},
                    BadCase{{"--record", "a.csv", "--record=b.csv"}, "--record is given twice"},
                    BadCase{{"--record", "a.csv", "--mqtt"}, "--mqtt needs a broker URL"},
                    BadCase{{"--mqtt", "http://broker"}, "unknown scheme"},
                    BadCase{{"--mqtt-cafile", "ca.pem"}, "--mqtt-cafile needs --mqtt URL"},
                    BadCase{{"COMM=2", "--scpi"}, "--scpi needs a port"},
                    BadCase{{"--scpi", "COMM=2"}, "--scpi takes [ADDRESS:]PORT"},
                    BadCase{{"--scpi=1", "--scpi=2"}, "--scpi is given twice"}));

// The instrument server's option from anywhere on the line; its value is never a port option.
TEST(ConsoleCommandLine, TheScpiOptionIsTakenOut) {
    // Not const, since the second command line below is read into the same variable.
    ConsoleCommandLine line =
        ReadConsoleCommandLine({"COMM=2", "--scpi", "[::1]:5025", "--record", "a.csv"}, kHostName);
    EXPECT_EQ(line.error, QString());
    ASSERT_TRUE(line.scpi);
    // The brackets keep the colons of the IPv6 address apart from the one before the port, and
    // must survive being read and written back.
    EXPECT_EQ(ListenText(*line.scpi), "[::1]:5025");
    EXPECT_EQ(line.recordFile, "a.csv");
    EXPECT_EQ(line.portOptions, "COMM=2");
    line = ReadConsoleCommandLine({"COMM=2"}, kHostName);
    EXPECT_FALSE(line.scpi);
}

TEST(ConsoleCommandLine, TheBrokerOptionsAreReadAsTheCliReadsThem) {
    const ConsoleCommandLine line = ReadConsoleCommandLine(
        {"--mqtt", "mqtts://alice@broker.lab:9000", "--mqtt-cafile=ca.pem", "COMM=2"}, kHostName);
    ASSERT_TRUE(line.mqtt.has_value()) << line.error.toStdString();
    // Filled by position: mqtts gives the true, the name before the @ is the user, and the port in
    // the URL is kept. The last field joins the program's name and the host name passed in.
    const MqttOptions expected{true, "broker.lab", 9000, "alice", "ca.pem", "probe-console/bench7"};
    EXPECT_EQ(*line.mqtt, expected);
    EXPECT_EQ(line.portOptions, "COMM=2");
}

} // namespace
