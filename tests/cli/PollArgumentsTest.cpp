// The words after "probe-cli poll": what they ask for, and the reason when they make no sense.
#include "PollArguments.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace std::chrono_literals;

namespace {

TEST(PollArguments, EveryOptionInEitherFormAndAnywhere) {
    struct Case {
        QStringList words;
        std::vector<int> addresses;
        std::chrono::milliseconds interval;
        std::optional<long long> rounds;
        QString record;
    };
    const Case cases[] = {
        {{"03"}, {3}, 0ms, std::nullopt, ""},
        {{"--interval", "250", "--count", "3", "--record", "run.csv", "03", "5", "12"},
         {3, 5, 12},
         250ms,
         3,
         "run.csv"},
        {{"09", "--count=2", "COMM=2", "--interval=0", "00", "--record=a b.csv", "IEEE=07"},
         {9, 0},
         0ms,
         2,
         "a b.csv"},
        {{"--interval", "86400000", "99"}, {99}, 86400000ms, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        PollArguments a;
        QString error;
        ASSERT_TRUE(ReadPollArguments(c.words, "bench7", a, error)) << error.toStdString();
        EXPECT_EQ(a.addresses, c.addresses) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.interval, c.interval) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.rounds, c.rounds) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.recordFile, c.record) << c.words.join(' ').toStdString();
        EXPECT_FALSE(a.mqtt) << c.words.join(' ').toStdString();
    }
}

// The broker's options mix with the poll's anywhere; their own rules are MqttOptionsTest's.
TEST(PollArguments, TheBrokerOptionsStandAmongThePollsInEitherForm) {
    PollArguments a;
    QString error;
    ASSERT_TRUE(ReadPollArguments({"--mqtt", "mqtt://broker.lab:1884", "03", "--count=2",
                                   "--mqtt-topic=lab/bench-7/", "05", "COMM=1"},
                                  "bench7", a, error))
        << error.toStdString();
    EXPECT_EQ(a.addresses, (std::vector<int>{3, 5}));
    EXPECT_EQ(a.rounds, 2);
    ASSERT_TRUE(a.mqtt);
    EXPECT_EQ(a.mqtt->host, "broker.lab");
    EXPECT_EQ(a.mqtt->port, 1884);
    EXPECT_FALSE(a.mqtt->tls);
    EXPECT_EQ(a.mqtt->topicPrefix, "lab/bench-7");

    ASSERT_TRUE(ReadPollArguments({"03", "--mqtt=mqtts://alice@broker.lab", "--record", "r.csv",
                                   "--mqtt-cafile", "lab-ca.pem"},
                                  "bench7", a, error))
        << error.toStdString();
    EXPECT_EQ(a.recordFile, "r.csv");
    ASSERT_TRUE(a.mqtt);
    EXPECT_TRUE(a.mqtt->tls);
    EXPECT_EQ(a.mqtt->port, 8883);
    EXPECT_EQ(a.mqtt->user, "alice");
    EXPECT_EQ(a.mqtt->caFile, "lab-ca.pem");
    EXPECT_EQ(a.mqtt->topicPrefix, "probe-console/bench7"); // the host name's
}

// --scpi's value is its own, even one that reads like an address; without it there is no server.
TEST(PollArguments, TheScpiServerStandsAmongThePollsInEitherForm) {
    PollArguments a;
    QString error;
    ASSERT_TRUE(ReadPollArguments({"03", "--scpi", "5025", "--count=2"}, "bench7", a, error));
    ASSERT_TRUE(a.scpi);
    EXPECT_EQ(ListenText(*a.scpi), "127.0.0.1:5025");
    EXPECT_EQ(a.addresses, std::vector<int>{3});
    ASSERT_TRUE(ReadPollArguments({"--scpi=0.0.0.0:5026", "04"}, "bench7", a, error));
    EXPECT_EQ(ListenText(*a.scpi), "0.0.0.0:5026");
    ASSERT_TRUE(ReadPollArguments({"04"}, "bench7", a, error));
    EXPECT_FALSE(a.scpi);
}

TEST(PollArguments, WordsThatMakeNoSenseAreNamed) {
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "poll needs at least one bus address from 00 to 99"},
        {{"COMM=1"}, "poll needs at least one bus address from 00 to 99"},
        {{"123"}, "\"123\" is not a bus address from 00 to 99"},
        {{"3x"}, "\"3x\" is not a bus address from 00 to 99"},
        {{"03", "3"}, "address 03 is given twice"},
        {{"--count", "0", "03"}, "--count takes a number of rounds from 1 up, not \"0\""},
        {{"--count", "-1", "03"}, "--count takes a number of rounds from 1 up, not \"-1\""},
        {{"--count=", "03"}, "--count takes a number of rounds from 1 up, not \"\""},
        {{"--interval", "1.5", "03"},
         "--interval takes milliseconds from 0 to 86400000, not \"1.5\""},
        {{"--interval", "86400001", "03"},
         "--interval takes milliseconds from 0 to 86400000, not \"86400001\""},
        {{"--interval", "99999999999999999999", "03"},
         "--interval takes milliseconds from 0 to 86400000, not \"99999999999999999999\""},
        {{"03", "--count"}, "--count needs a value"},
        {{"--count=3", "--count", "4", "03"}, "--count is given twice"},
        {{"--record", "a", "--record=b", "03"}, "--record is given twice"},
        {{"--record=", "03"}, "--record needs a file name"},
        {{"--bogus", "03"}, "unknown option \"--bogus\""},
        {{"-c", "3", "03"}, "unknown option \"-c\""},
        {{"03", "--mqtt"},
         "--mqtt needs a broker URL: mqtt://[user@]host[:port] or mqtts://[user@]host[:port]"},
        {{"--mqtt", "mqtt://a", "--mqtt=mqtt://b", "03"}, "--mqtt is given twice"},
        {{"--mqtt-topic", "lab", "03"}, "--mqtt-topic needs --mqtt URL"},
        {{"--mqtt", "mqtt://alice:secret@broker", "03"},
         "the broker URL must not hold a password: give it in the environment variable "
         "PROBE_CONSOLE_MQTT_PASSWORD"},
        {{"--mqtt-host", "broker", "03"},
         "unknown option \"--mqtt-host\" (the broker options are --mqtt, --mqtt-cafile and "
         "--mqtt-topic)"},
        {{"03", "--scpi"}, "--scpi needs a port: --scpi [ADDRESS:]PORT"},
        {{"--scpi", "COMM=1", "04"},
         "--scpi takes [ADDRESS:]PORT: a port from 1 to 65535, after an IPv4 address or an IPv6 "
         "one in brackets, not \"COMM=1\""},
        // The broker's options are sound; the poll's are not.
        {{"--mqtt", "mqtt://broker", "--count", "0", "03"},
         "--count takes a number of rounds from 1 up, not \"0\""},
    };
    for (const auto& [words, reason] : cases) {
        PollArguments a;
        QString error;
        EXPECT_FALSE(ReadPollArguments(words, "bench7", a, error)) << words.join(' ').toStdString();
        EXPECT_EQ(error, reason) << words.join(' ').toStdString();
    }
}

} // namespace
