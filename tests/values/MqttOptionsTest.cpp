// The broker options on the command line: the URL forms, the defaults, the errors, and the
// arguments left for the program.
#include "values/MqttOptions.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

const QString kHostName = QStringLiteral("bench7");

QStringList Words(const char* line) {
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct GoodCase {
    const char* line;
    MqttOptions options;
};
void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class GoodOptions : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodOptions, AreRead) {
    const GoodCase& c = GetParam();
    const MqttCommandLine read = ReadMqttOptions(Words(c.line), kHostName);
    EXPECT_EQ(read.error, QString());
    ASSERT_TRUE(read.options.has_value());
    EXPECT_EQ(read.options->tls, c.options.tls);
    EXPECT_EQ(read.options->host, c.options.host);
    EXPECT_EQ(read.options->port, c.options.port);
    EXPECT_EQ(read.options->user, c.options.user);
    EXPECT_EQ(read.options->caFile, c.options.caFile);
    EXPECT_EQ(read.options->topicPrefix, c.options.topicPrefix);
}

const QString kDefaultPrefix = QStringLiteral("probe-console/bench7");

INSTANTIATE_TEST_SUITE_P(
    Table, GoodOptions,
    testing::Values(
        GoodCase{"--mqtt mqtt://broker", {false, "broker", 1883, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt=mqtt://broker:1884", {false, "broker", 1884, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtts://broker", {true, "broker", 8883, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtts://alice@broker.lab:9000 --mqtt-cafile /etc/lab/ca.pem",
                 {true, "broker.lab", 9000, "alice", "/etc/lab/ca.pem", kDefaultPrefix}},
        GoodCase{"--mqtt-cafile=ca.pem --mqtt=mqtts://10.0.0.7",
                 {true, "10.0.0.7", 8883, "", "ca.pem", kDefaultPrefix}},
        GoodCase{"--mqtt MQTT://Broker:65535", {false, "Broker", 65535, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtt://broker:1", {false, "broker", 1, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtt://[::1]:1999", {false, "::1", 1999, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtts://bob@[fe80::1]",
                 {true, "fe80::1", 8883, "bob", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtt://ops%40lab@broker",
                 {false, "broker", 1883, "ops@lab", "", kDefaultPrefix}},
        GoodCase{"--mqtt mqtt://broker/", {false, "broker", 1883, "", "", kDefaultPrefix}},
        GoodCase{"--mqtt-topic lab/bench3/ --mqtt mqtt://broker",
                 {false, "broker", 1883, "", "", "lab/bench3"}},
        GoodCase{"--mqtt mqtt://broker --mqtt-topic=probes",
                 {false, "broker", 1883, "", "", "probes"}}));

struct BadCase {
    const char* line;
    const char* says; // a part of the error text
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class BadOptions : public testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRefusedWithAReason) {
    const BadCase& c = GetParam();
    const MqttCommandLine read = ReadMqttOptions(Words(c.line), kHostName);
    EXPECT_FALSE(read.options.has_value());
    EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.says))) << read.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    testing::Values(
        BadCase{"--mqtt", "--mqtt needs a broker URL: mqtt://[user@]host[:port]"},
        BadCase{"--mqtt broker", "the broker URL must read mqtt://"},
        BadCase{"--mqtt http://broker", "unknown scheme \"http\""},
        BadCase{"--mqtt tcp://broker:1883", "unknown scheme \"tcp\""},
        BadCase{"--mqtt mqtt://", "names no host"}, BadCase{"--mqtt mqtt://:1883", "names no host"},
        BadCase{"--mqtt mqtt://broker:0", "port \"0\" is not a number from 1 to 65535"},
        BadCase{"--mqtt mqtt://broker:65536", "port \"65536\""},
        BadCase{"--mqtt mqtt://broker:18a3", "port \"18a3\""},
        BadCase{"--mqtt mqtt://broker:-1", "port \"-1\""},
        BadCase{"--mqtt mqtt://broker:", "port \"\""},
        BadCase{"--mqtt mqtt://broker:0001883", "port \"0001883\""},
        BadCase{"--mqtt mqtt://@broker", "no user name"},
        BadCase{"--mqtt mqtt://broker/probes", "no path"},
        BadCase{"--mqtt mqtt://broker?x=1", "no path or query"},
        BadCase{"--mqtt mqtt://::1", "brackets"},
        BadCase{"--mqtt mqtt://[::1", "does not close it"},
        BadCase{"--mqtt mqtt://[::1]x", "only :port"},
        BadCase{"--mqtt mqtt://broker --mqtt-cafile ca.pem", "for a broker reached through TLS"},
        BadCase{"--mqtt mqtts://broker --mqtt-cafile=", "needs a file name"},
        BadCase{"--mqtt-cafile ca.pem", "--mqtt-cafile needs --mqtt URL"},
        BadCase{"COMM=2 --mqtt-topic lab", "--mqtt-topic needs --mqtt URL"},
        BadCase{"--mqtt mqtt://a --mqtt mqtt://b", "--mqtt is given twice"},
        BadCase{"--mqtt mqtt://a --mqtt-topic x --mqtt-topic=y", "--mqtt-topic is given twice"},
        BadCase{"--mqtt mqtt://a --mqtt-topic", "--mqtt-topic needs a value"},
        BadCase{"--mqtt mqtt://a --mqtt-topic lab/+/x", "wildcards"},
        BadCase{"--mqtt mqtt://a --mqtt-topic lab/#", "wildcards"},
        BadCase{"--mqtt mqtt://a --mqtt-topic /", "the topic prefix is empty"},
        BadCase{"--mqtt mqtt://a --mqtt-topic $SYS/probes", "must not start with $"},
        BadCase{"--mqtt-url mqtt://a", "unknown option \"--mqtt-url\""},
        BadCase{"--mqtt-port=1883 --mqtt mqtt://a", "unknown option \"--mqtt-port\""}));

// Written plainly or %-escaped, a password is refused and never repeated; a user name that would
// reach the broker cut short at a NUL, or with a terminal's control byte, is refused too.
TEST(MqttOptions, APasswordOrAControlByteInTheUserNameIsRefusedWithoutRepeatingIt) {
    const struct {
        const char* url;
        const char* says;
    } cases[] = {
        {"mqtt://alice:Tr0ub4dor@broker:1883", "PROBE_CONSOLE_MQTT_PASSWORD"},
        {"mqtt://alice%3ATr0ub4dor@broker", "PROBE_CONSOLE_MQTT_PASSWORD"},
        {"mqtt://alice%3aTr0ub4dor@broker", "PROBE_CONSOLE_MQTT_PASSWORD"},
        {"mqtts://alice%3ATr0%40ub4dor@broker", "PROBE_CONSOLE_MQTT_PASSWORD"},
        {"mqtt://Tr0ub4dor%00b@broker", "control character"},
        {"mqtt://Tr0ub4dor%1B[2J@broker", "control character"},
        {"mqtt://Tr0ub4dor%0A@broker", "control character"},
        {"mqtt://Tr0ub4dor%FF@broker", "not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const MqttCommandLine read =
            ReadMqttOptions({QStringLiteral("--mqtt"), QString::fromUtf8(c.url)}, kHostName);
        EXPECT_FALSE(read.options.has_value());
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.says))) << read.error.toStdString();
        EXPECT_FALSE(read.error.contains(QStringLiteral("Tr0"))) << "the error repeats the secret";
    }
}

TEST(MqttOptions, StandAnywhereAndLeaveTheRestInOrder) {
    const MqttCommandLine read = ReadMqttOptions(
        Words("COMM=2 --mqtt mqtt://broker poll --mqtt-topic=lab IEEE=05 --count 3"), kHostName);
    ASSERT_TRUE(read.options.has_value());
    EXPECT_EQ(read.options->topicPrefix, QStringLiteral("lab"));
    EXPECT_EQ(read.rest, Words("COMM=2 poll IEEE=05 --count 3"));
}

TEST(MqttOptions, WithoutMqttNothingIsTakenAndNothingIsWrong) {
    const MqttCommandLine read = ReadMqttOptions(Words("COMM=2 IEEE=05 read 07"), kHostName);
    EXPECT_FALSE(read.options.has_value());
    EXPECT_EQ(read.error, QString());
    EXPECT_EQ(read.rest, Words("COMM=2 IEEE=05 read 07"));
}

TEST(MqttOptions, TheDefaultPrefixNamesTheHost) {
    EXPECT_EQ(
        ReadMqttOptions(Words("--mqtt mqtt://b"), QStringLiteral("lab-pc")).options->topicPrefix,
        QStringLiteral("probe-console/lab-pc"));
    EXPECT_EQ(ReadMqttOptions(Words("--mqtt mqtt://b"), QString()).options->topicPrefix,
              QStringLiteral("probe-console"));
}

TEST(MqttOptions, TheBrokerTextNamesSchemeUserHostAndPort) {
    EXPECT_EQ(MqttBrokerText({false, "broker", 1883, "", "", "p"}),
              QStringLiteral("mqtt://broker:1883"));
    EXPECT_EQ(MqttBrokerText({true, "::1", 8883, "alice", "", "p"}),
              QStringLiteral("mqtts://alice@[::1]:8883"));
}

} // namespace
