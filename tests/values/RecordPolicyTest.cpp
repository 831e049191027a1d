// The recording's policy words: each taken in any case, and the rest refused in the operator's
// words, the policy left as it was.
#include "values/RecordPolicy.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

TEST(RecordPolicy, TheWordsAndSizesTakenAndRefused) {
    using Take = QString (*)(RecordPolicy&, const QString&, const QString&);
    struct Case {
        Take take;
        const char* value;
        RecordPolicy expected; // as taken into a default policy
        const char* refusal;   // empty: taken
    };
    const auto with = [](auto set) {
        RecordPolicy policy;
        set(policy);
        return policy;
    };
    const Case cases[] = {
        {TakeRecordSync, "row", with([](RecordPolicy& p) { p.sync = RecordSync::Row; }), ""},
        {TakeRecordSync, " None ", with([](RecordPolicy& p) { p.sync = RecordSync::None; }), ""},
        {TakeRecordSync, "second", RecordPolicy(), ""},
        {TakeRecordSync, "always", RecordPolicy(), "x=always: not one of row, second, none"},
        {TakeRecordRotation, "Hourly",
         with([](RecordPolicy& p) { p.rotate = RecordRotation::Hourly; }), ""},
        {TakeRecordRotation, "daily",
         with([](RecordPolicy& p) { p.rotate = RecordRotation::Daily; }), ""},
        {TakeRecordRotation, "none", RecordPolicy(), ""},
        {TakeRecordRotation, "", RecordPolicy(), "x=: not one of hourly, daily, none"},
        {TakeRecordRotateSize, "1", with([](RecordPolicy& p) { p.rotateSize = 1; }), ""},
        {TakeRecordRotateSize, "500000", with([](RecordPolicy& p) { p.rotateSize = 500000; }), ""},
        {TakeRecordRotateSize, "64k", with([](RecordPolicy& p) { p.rotateSize = 64 << 10; }), ""},
        {TakeRecordRotateSize, "64M", with([](RecordPolicy& p) { p.rotateSize = 64 << 20; }), ""},
        {TakeRecordRotateSize, "2G", with([](RecordPolicy& p) { p.rotateSize = 2LL << 30; }), ""},
        {TakeRecordRotateSize, "0", RecordPolicy(), "x=0: not a size in bytes from 1 up"},
        {TakeRecordRotateSize, "-5", RecordPolicy(), "x=-5: not a size"},
        {TakeRecordRotateSize, "1.5M", RecordPolicy(), "x=1.5M: not a size"},
        {TakeRecordRotateSize, "M", RecordPolicy(), "x=M: not a size"},
        {TakeRecordRotateSize, "64MB", RecordPolicy(), "x=64MB: not a size"},
        {TakeRecordRotateSize, "99999999999G", RecordPolicy(), "x=99999999999G: not a size"},
        {TakeRecordProfile, "excel",
         with([](RecordPolicy& p) { p.profile = RecordProfile::Excel; }), ""},
        {TakeRecordProfile, "RFC4180", RecordPolicy(), ""},
        {TakeRecordProfile, "csv", RecordPolicy(), "x=csv: not one of rfc4180, excel"},
    };
    for (const Case& c : cases) {
        RecordPolicy policy;
        const QString why = c.take(policy, QStringLiteral("x="), QString::fromUtf8(c.value));
        EXPECT_EQ(why.left(qstrlen(c.refusal)), QString::fromUtf8(c.refusal)) << c.value;
        EXPECT_EQ(why.isEmpty(), *c.refusal == '\0') << c.value;
        EXPECT_EQ(policy, c.expected) << c.value;
    }
    EXPECT_FALSE(RecordPolicy().rotates());
    EXPECT_TRUE(with([](RecordPolicy& p) { p.rotateSize = 1; }).rotates());
    EXPECT_TRUE(with([](RecordPolicy& p) { p.rotate = RecordRotation::Daily; }).rotates());
}

} // namespace
