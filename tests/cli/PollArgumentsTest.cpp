// The words after "probe-cli poll": what they ask for, and the reason when they make no sense.
#include "PollArguments.h"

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
        ASSERT_TRUE(ReadPollArguments(c.words, a, error)) << error.toStdString();
        EXPECT_EQ(a.addresses, c.addresses) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.interval, c.interval) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.rounds, c.rounds) << c.words.join(' ').toStdString();
        EXPECT_EQ(a.recordFile, c.record) << c.words.join(' ').toStdString();
    }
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
    };
    for (const auto& [words, reason] : cases) {
        PollArguments a;
        QString error;
        EXPECT_FALSE(ReadPollArguments(words, a, error)) << words.join(' ').toStdString();
        EXPECT_EQ(error, reason) << words.join(' ').toStdString();
    }
}

} // namespace
