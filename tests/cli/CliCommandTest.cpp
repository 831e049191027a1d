// probe-cli's command line, read as both programs read theirs (ReadProgramOptions), then taken
// as a command: what it asks for, and the reason when it makes no sense.
#include "cli/CliCommand.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace std::chrono_literals;

namespace {

// The command of "probe-cli <words>"; the error of either reading.
CliCommand Command(const QStringList& words) {
    const ProgramOptions options =
        ReadProgramOptions(Program::Cli, words, {{}, {}, QStringLiteral("bench7"), {}, {}, {}});
    if (!options.error.isEmpty()) {
        CliCommand command;
        command.error = options.error;
        return command;
    }
    return ReadCliCommand(options);
}

// The poll of "probe-cli poll <words>", with its options.
struct ReadPoll {
    explicit ReadPoll(const QStringList& words)
        : options(ReadProgramOptions(Program::Cli, QStringList{"poll"} + words,
                                     {{}, {}, QStringLiteral("bench7"), {}, {}, {}})),
          command(ReadCliCommand(options)) {
        if (!options.error.isEmpty())
            command.error = options.error;
    }
    ProgramOptions options;
    CliCommand command;
};

TEST(CliPoll, EveryOptionInEitherFormAndAnywhere) {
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
        const ReadPoll read(c.words);
        ASSERT_EQ(read.command.error, QString()) << c.words.join(' ').toStdString();
        const PollArguments& a = read.command.poll;
        EXPECT_EQ(a.addresses, c.addresses) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.interval, c.interval) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.rounds, c.rounds) << c.words.join(' ').toStdString();
        EXPECT_EQ(read.options.recordFile, c.record) << c.words.join(' ').toStdString();
        EXPECT_FALSE(read.options.mqtt) << c.words.join(' ').toStdString();
    }
}

// The broker's options mix with the poll's anywhere; their own rules are MqttOptionsTest's.
TEST(CliPoll, TheBrokerOptionsStandAmongThePollsInEitherForm) {
    const ReadPoll one({"--mqtt", "mqtt://broker.lab:1884", "03", "--count=2",
                        "--mqtt-topic=lab/bench-7/", "05", "COMM=1"});
    ASSERT_EQ(one.command.error, QString());
    EXPECT_EQ(one.command.poll.addresses, (std::vector<int>{3, 5}));
    EXPECT_EQ(one.command.poll.rounds, 2);
    ASSERT_TRUE(one.options.mqtt);
    EXPECT_EQ(one.options.mqtt->host, "broker.lab");
    EXPECT_EQ(one.options.mqtt->port, 1884);
    EXPECT_FALSE(one.options.mqtt->tls);
    EXPECT_EQ(one.options.mqtt->topicPrefix, "lab/bench-7");

    const ReadPoll two({"03", "--mqtt=mqtts://alice@broker.lab", "--record", "r.csv",
                        "--mqtt-cafile", "lab-ca.pem"});
    ASSERT_EQ(two.command.error, QString());
    EXPECT_EQ(two.options.recordFile, "r.csv");
    ASSERT_TRUE(two.options.mqtt);
    EXPECT_TRUE(two.options.mqtt->tls);
    EXPECT_EQ(two.options.mqtt->port, 8883);
    EXPECT_EQ(two.options.mqtt->user, "alice");
    EXPECT_EQ(two.options.mqtt->caFile, "lab-ca.pem");
    EXPECT_EQ(two.options.mqtt->topicPrefix, "probe-console/bench7"); // the host name's
}

TEST(CliPoll, WordsThatMakeNoSenseAreNamed) {
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "poll needs at least one bus address from 00 to 99"},
        {{"COMM=1"}, "poll needs at least one bus address from 00 to 99"},
        {{"123"}, "\"123\" is not a bus address from 00 to 99"},
        {{"3x"}, "\"3x\" is not a bus address from 00 to 99"},
        {{"03", "3"}, "address 03 is given twice"},
        {{"--count", "0", "03"}, "--count takes a number of rounds from 1 up, not \"0\""},
        // A value that starts with '-' is given after '='.
        {{"--count", "-1", "03"}, "--count needs a number of rounds: --count N (or --count=N)"},
        {{"--count=-1", "03"}, "--count takes a number of rounds from 1 up, not \"-1\""},
        {{"--count=", "03"}, "--count takes a number of rounds from 1 up, not \"\""},
        {{"--interval", "1.5", "03"},
         "--interval takes milliseconds from 0 to 86400000, not \"1.5\""},
        {{"--interval", "86400001", "03"},
         "--interval takes milliseconds from 0 to 86400000, not \"86400001\""},
        {{"--interval", "99999999999999999999", "03"},
         "--interval takes milliseconds from 0 to 86400000, not \"99999999999999999999\""},
        {{"03", "--count"}, "--count needs a number of rounds: --count N (or --count=N)"},
        {{"--count=3", "--count", "4", "03"}, "--count is given twice"},
        {{"--record", "a", "--record=b", "03"}, "--record is given twice"},
        {{"--record=", "03"}, "--record needs a file name: --record FILE"},
        {{"--bogus", "03"}, "unknown option \"--bogus\""},
        {{"-c", "3", "03"}, "unknown option \"-c\""},
        {{"03", "--mqtt"}, "--mqtt needs a broker URL: --mqtt URL (or --mqtt=URL)"},
        {{"--mqtt", "mqtt://a", "--mqtt=mqtt://b", "03"}, "--mqtt is given twice"},
        {{"--mqtt-topic", "lab", "03"}, "--mqtt-topic needs --mqtt URL"},
        {{"--mqtt", "mqtt://alice:secret@broker", "03"},
         "the broker URL must not hold a password: give it in the environment variable "
         "PROBE_CONSOLE_MQTT_PASSWORD"},
        {{"--mqtt-host", "broker", "03"},
         "unknown option \"--mqtt-host\" (the broker options are --mqtt, --mqtt-cafile and "
         "--mqtt-topic)"},
        // The broker's options are sound; the poll's are not.
        {{"--mqtt", "mqtt://broker", "--count", "0", "03"},
         "--count takes a number of rounds from 1 up, not \"0\""},
    };
    for (const auto& [words, reason] : cases) {
        EXPECT_EQ(ReadPoll(words).command.error, reason) << words.join(' ').toStdString();
    }
}

// The verb, its address, and the port rules found in the words no option took.
TEST(CliCommand, TheVerbAndThePortComeFromTheWordsLeft) {
    const CliCommand read = Command({"--record", "/data/COMM=3.csv", "poll", "02"});
    EXPECT_EQ(read.error, QString());
    EXPECT_EQ(read.verb, CliVerb::Poll);
    EXPECT_EQ(read.port.portNo, 1); // the default: the file's name names no port
    EXPECT_EQ(read.port.portNamed, 0);

    const CliCommand ident = Command({"IEEE=07", "ident", "COMM=2", "05"});
    EXPECT_EQ(ident.error, QString());
    EXPECT_EQ(ident.verb, CliVerb::Ident);
    EXPECT_EQ(ident.address, 5);
    EXPECT_EQ(ident.port.portNo, 2);
    EXPECT_EQ(ident.port.addrPrefix, "#07");

    // verify takes every word after it as a file, port rules' look-alikes too.
    const CliCommand verify =
        Command({"verify", "run-1.csv", "COMM=3.csv", "IEEE=07.csv", "--record=x.csv"});
    EXPECT_EQ(verify.error, QString());
    EXPECT_EQ(verify.verb, CliVerb::Verify);
    EXPECT_EQ(verify.files,
              QStringList({"run-1.csv", "COMM=3.csv", "IEEE=07.csv", "--record=x.csv"}));
}

TEST(CliCommand, CommandsThatMakeNoSenseAreNamed) {
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "say what to ask: version, ident, read or poll"},
        {{"COMM=2"}, "say what to ask: version, ident, read or poll"},
        {{"COMM=0", "version"}, "COMM= names no port: the ports are 1 to 9"},
        {{"COMM=x", "read", "03"}, "COMM= names no port: the ports are 1 to 9"},
        {{"COMM=0"}, "COMM= names no port: the ports are 1 to 9"},
        {{"ident"}, "ident needs a bus address from 00 to 99"},
        {{"read", "100"}, "read needs a bus address from 00 to 99"},
        {{"--record", "a.csv", "version"}, "--record is an option of poll alone"},
        {{"scan"}, "unknown command \"scan\""},
        {{"verify"}, "verify needs the files to check"},
        {{"--record-sync", "row", "verify", "a.csv"}, "--record-sync is an option of poll alone"},
    };
    for (const auto& [words, reason] : cases) {
        EXPECT_EQ(Command(words).error, reason) << words.join(' ').toStdString();
    }
}

} // namespace
