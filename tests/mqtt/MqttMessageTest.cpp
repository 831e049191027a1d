// What the broker carries: the topics and the JSON object of one read, byte for byte, and as a
// JSON reader sees it.
#include "mqtt/MqttMessage.h"
#include "QStringPrinting.h"
#include "readings/TestContext.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace probe;

namespace {

// 2026-12-15T10:41:07.123Z
const auto kEnded = std::chrono::system_clock::time_point(std::chrono::seconds(1797331267)) +
                    std::chrono::milliseconds(123);

// Every read built here ends at kEnded, so the expected JSON can hold one fixed time string.
// Context and correction stay as a new LevelRead has them, and the expected messages then stop
// after the status field.
LevelRead Read(int address, QString identity, ReadStatus status, float value) {
    LevelRead read;
    read.ended = kEnded;
    read.address = address;
    read.identity = std::move(identity);
    read.status = status;
    read.value = value;
    return read;
}

// One read beside the exact message it must give. The text is also printed when a check fails,
// because it names the case better than an index would.
struct MessageCase {
    LevelRead read;
    const char* json;
};

// JSON has no number for NaN or the infinities, so the cases below expect them as the strings
// "NaN", "Inf" and "-Inf" while the status stays good.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const MessageCase kCases[] = {
    {Read(5, "FT71W 0505", ReadStatus::Good, 12.5f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "05", "identity": "FT71W 0505", )"
     R"("reading": 12.5, "unit": "V/m", "status": "good"})"},
    {Read(3, "FT71W 0303", ReadStatus::Good, -0.25f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "03", "identity": "FT71W 0303", )"
     R"("reading": -0.25, "unit": "V/m", "status": "good"})"},
    {Read(3, "FT71W 0303", ReadStatus::Good, -0.0f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "03", "identity": "FT71W 0303", )"
     R"("reading": -0, "unit": "V/m", "status": "good"})"},
    {Read(3, "FT71W 0303", ReadStatus::Good, 0.1f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "03", "identity": "FT71W 0303", )"
     R"("reading": 0.1, "unit": "V/m", "status": "good"})"},
    {Read(3, "FT71W 0303", ReadStatus::Good, 1e-7f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "03", "identity": "FT71W 0303", )"
     R"("reading": 1e-7, "unit": "V/m", "status": "good"})"},
    {Read(3, "FT71W 0303", ReadStatus::Good, std::numeric_limits<float>::max()),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "03", "identity": "FT71W 0303", )"
     R"("reading": 3.4028235e38, "unit": "V/m", "status": "good"})"},
    {Read(7, "FT71W 0707", ReadStatus::Good, kNaN),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "07", "identity": "FT71W 0707", )"
     R"("reading": "NaN", "unit": "V/m", "status": "good"})"},
    {Read(7, "FT71W 0707", ReadStatus::Good, kInf),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "07", "identity": "FT71W 0707", )"
     R"("reading": "Inf", "unit": "V/m", "status": "good"})"},
    {Read(7, "FT71W 0707", ReadStatus::Good, -kInf),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "07", "identity": "FT71W 0707", )"
     R"("reading": "-Inf", "unit": "V/m", "status": "good"})"},
    // A failed read keeps no value, whatever the last good one was.
    {Read(9, "FT71W 0909", ReadStatus::Failed, 12.5f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "09", "identity": "FT71W 0909", )"
     R"("reading": null, "unit": "V/m", "status": "failed"})"},
    {Read(0, "FT71W 0000", ReadStatus::Off, 0.0f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "00", "identity": "FT71W 0000", )"
     R"("reading": null, "unit": "V/m", "status": "off"})"},
    {Read(99, "FT71W \"B\" \\ 99", ReadStatus::Good, 1.0f),
     R"({"time": "2026-12-15T10:41:07.123Z", "address": "99", "identity": "FT71W \"B\" \\ 99", )"
     R"("reading": 1, "unit": "V/m", "status": "good"})"},
    {Read(12, QString::fromUtf8("Sond\xc3\xa9\x01\t\n"), ReadStatus::Good, 2.0f),
     "{\"time\": \"2026-12-15T10:41:07.123Z\", \"address\": \"12\", \"identity\": "
     "\"Sond\xc3\xa9\\u0001\\t\\n\", \"reading\": 2, \"unit\": \"V/m\", \"status\": \"good\"}"},
};

// Field order and the blanks after colons and commas count here. A change that leaves the JSON
// valid but moves a field still fails this test.
TEST(MqttMessage, IsOneJsonObjectByteForByte) {
    for (const MessageCase& c : kCases)
        EXPECT_EQ(MqttReadingMessage(c.read), QByteArray(c.json)) << c.json;
}

// The byte comparison would accept a malformed message if the table held the same mistake. Parsing
// the message with Qt's own reader checks it independently of the expected text.
TEST(MqttMessage, ReadsBackAsTheReadThatWasSent) {
    for (const MessageCase& c : kCases) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(MqttReadingMessage(c.read), &error);
        // Stops the test at the first message that does not parse, since each field below would
        // then come back empty and only add misleading failures.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.json;
        const QJsonObject o = document.object();
        // The six are time, address, identity, reading, unit and status. A context or correction
        // field that slipped in without being set would raise the count.
        EXPECT_EQ(o.size(), 6);
        EXPECT_EQ(o[QStringLiteral("time")].toString(), QStringLiteral("2026-12-15T10:41:07.123Z"));
        // The address travels as a string to keep its leading zero. toInt() reads it in base 10,
        // so "09" gives 9 and is not taken for octal.
        EXPECT_EQ(o[QStringLiteral("address")].toString().toInt(), c.read.address);
        EXPECT_EQ(o[QStringLiteral("identity")].toString(), c.read.identity);
        EXPECT_EQ(o[QStringLiteral("unit")].toString(), QStringLiteral("V/m"));
        const QJsonValue reading = o[QStringLiteral("reading")];
        // The status is tested before the value, because the failed case still holds a finite 12.5
        // in its read and must come back as null all the same.
        if (c.read.status != ReadStatus::Good) {
            // isNull() is false for a key that is absent, which Qt reports as undefined. The field
            // therefore has to be present with an explicit null.
            EXPECT_TRUE(reading.isNull()) << c.json;
        } else if (std::isfinite(c.read.value)) {
            ASSERT_TRUE(reading.isDouble()) << c.json;
            // The JSON reader yields a double, and narrowing it must land on the float that was
            // sent. For the largest float, 3.4028235e38 is a little above it as a double but
            // rounds back to it. Since -0 equals 0 in this comparison, only the byte test above
            // sees the sign of zero.
            EXPECT_EQ(static_cast<float>(reading.toDouble()), c.read.value) << c.json;
        } else {
            EXPECT_TRUE(reading.isString()) << c.json;
        }
    }
}

// The context and the correction follow the status, each field only where it is set: with
// nothing set the message is the one above, byte for byte.
TEST(MqttMessage, CarriesTheContextAndTheCorrectionWhereTheyAreSet) {
    // The value is the corrected reading and the third member of the correction is the raw one. A
    // factor of 0.828 dB is a ratio of 10^(0.828/20), about 1.1, and 12.5 times 1.1 is the 13.75
    // given here.
    LevelRead full = Read(5, "FT71W 0505", ReadStatus::Good, 13.75f);
    // Expected in plain digits as 200000000, not as 2e8.
    full.context.frequencyHz = 2e8;
    full.context.polarisation = Polarisation::Horizontal;
    // The quote inside the label checks that the point is escaped like the identity: A"1 must come
    // out as A\"1.
    full.context.point = PointLabelOf("A\"1");
    full.context.forward = {ForwardPower::Kind::Measured, 30.5};
    full.correction = {Calibration::Applied, {}, 12.5f, 0.828f};
    LevelRead uncal = Read(5, "FT71W 0505", ReadStatus::Good, 12.5f);
    uncal.context.polarisation = Polarisation::Vertical;
    // A saturated power has no number to give, so the message carries the string "SAT" and the 0
    // beside it goes unused.
    uncal.context.forward = {ForwardPower::Kind::Saturated, 0};
    // The read itself stays Good, yet the message must say "uncal". The raw reading is sent, but
    // there is no factor_db because none was applied, and the reason does not appear in the
    // message.
    uncal.correction = {Calibration::Uncal, UncalReason::AboveTable, 12.5f, 0};
    // The copy keeps the correction of the good read. The message must still leave out raw_reading
    // and factor_db and give a null reading, while the context fields remain.
    LevelRead failed = full;
    failed.status = ReadStatus::Failed;
    const MessageCase cases[] = {
        {full, R"({"time": "2026-12-15T10:41:07.123Z", "address": "05", "identity": "FT71W 0505", )"
               R"("reading": 13.75, "unit": "V/m", "status": "good", "frequency_hz": 200000000, )"
               R"("polarisation": "H", "point": "A\"1", "forward_dbm": 30.5, )"
               R"("raw_reading": 12.5, "factor_db": 0.828})"},
        {uncal, R"({"time": "2026-12-15T10:41:07.123Z", "address": "05", )"
                R"("identity": "FT71W 0505", "reading": 12.5, "unit": "V/m", "status": "uncal", )"
                R"("polarisation": "V", "forward_dbm": "SAT", "raw_reading": 12.5})"},
        {failed, R"({"time": "2026-12-15T10:41:07.123Z", "address": "05", )"
                 R"("identity": "FT71W 0505", "reading": null, "unit": "V/m", )"
                 R"("status": "failed", "frequency_hz": 200000000, "polarisation": "H", )"
                 R"("point": "A\"1", "forward_dbm": 30.5})"},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(MqttReadingMessage(c.read), QByteArray(c.json)) << c.json;
        QJsonParseError error{};
        // Only the error matters here, so the parsed document is dropped.
        QJsonDocument::fromJson(MqttReadingMessage(c.read), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.json;
    }
}

// The address in the topic is padded as in the message, 5 to "05", while 42 stays as it is. The
// status topic has the word "status" where the address would stand, so one subscription to
// everything under the prefix gets both.
TEST(MqttMessage, TopicsStandUnderThePrefix) {
    EXPECT_EQ(MqttReadingTopic(QStringLiteral("lab/bench3"), 5), QByteArray("lab/bench3/05"));
    EXPECT_EQ(MqttReadingTopic(QStringLiteral("p"), 42), QByteArray("p/42"));
    EXPECT_EQ(MqttStatusTopic(QStringLiteral("lab/bench3")), QByteArray("lab/bench3/status"));
}

} // namespace
