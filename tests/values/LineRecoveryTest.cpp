// The recovery's values as the settings file, the menu and probe-cli's options give them.
#include "values/LineRecovery.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace std::chrono_literals;

namespace {

TEST(LineRecovery, TheValuesTakenAndRefused) {
    using Take = QString (*)(LineRecovery&, const QString&, const QString&);
    struct Case {
        Take take;
        const char* value;
        LineRecovery expected; // as taken into the default
        const char* refusal;   // empty: taken
    };
    const LineRecovery none;
    const Case cases[] = {
        {TakeReconnect, "true", {true, 0s, 1}, ""},
        {TakeReconnect, " FALSE ", none, ""},
        {TakeReconnect, "yes", none, "x=yes is neither true nor false"},
        {TakeRetryOff, "60", {false, 60s, 1}, ""},
        {TakeRetryOff, "0", none, ""},
        {TakeRetryOff, "86400", {false, 86400s, 1}, ""},
        {TakeRetryOff, "86401", none, "x=86401: not a number of seconds from 0 (never) to 86400"},
        {TakeRetryOff, "1m", none, "x=1m: not a number of seconds"},
        {TakeRetryOff, "-5", none, "x=-5: not a number of seconds"},
        {TakeIdentityTries, "3", {false, 0s, 3}, ""},
        {TakeIdentityTries, "10", {false, 0s, 10}, ""},
        {TakeIdentityTries, "0", none, "x=0: not a number of tries from 1 to 10"},
        {TakeIdentityTries, "11", none, "x=11: not a number of tries from 1 to 10"},
    };
    for (const Case& c : cases) {
        LineRecovery recovery;
        const QString why = c.take(recovery, QStringLiteral("x="), QString::fromUtf8(c.value));
        EXPECT_EQ(why.left(qstrlen(c.refusal)), QString::fromUtf8(c.refusal)) << c.value;
        EXPECT_EQ(why.isEmpty(), *c.refusal == '\0') << c.value;
        EXPECT_EQ(recovery, c.expected) << c.value;
    }
    EXPECT_EQ(RetryOffText(0s), "never");
    EXPECT_EQ(RetryOffText(45s), "45 s");
    EXPECT_EQ(RetryOffText(600s), "10 min");
    EXPECT_EQ(RetryOffText(7200s), "2 h");
}

} // namespace
