// The alarm's topic and message, as a broker's listener reads them.
#include "mqtt/MqttAlarm.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace probe;

namespace {

TEST(MqttAlarm, TopicAndMessage) {
    // The address is padded to two digits, in the topic and in the message alike.
    EXPECT_EQ(MqttAlarmTopic("bench/one", 5), "bench/one/05/alarm");
    AlarmChange c;
    c.at = std::chrono::system_clock::time_point{std::chrono::milliseconds(1'797'331'267'123)};
    c.address = 5;
    c.state = AlarmState::Alarm;
    c.from = AlarmState::Warning;
    c.value = 12.345678901;
    c.limit = 10;
    c.averageSeconds = 360;
    // Compared as text, which also fixes the key order, the spacing and the null written for a
    // bound that is not set.
    EXPECT_EQ(MqttAlarmMessage(c),
              "{\"time\": \"2026-12-15T10:41:07.123Z\", \"address\": \"05\", \"state\": \"alarm\", "
              "\"from\": \"warning\", \"value\": 12.345678901, \"limit\": 10, \"lower\": null, "
              "\"average_s\": 360, \"stale\": false, \"acknowledged\": false}");
    // JSON has no literal for infinity, so such a value travels as the string "Inf" and readers
    // must expect either type.
    c.value = std::numeric_limits<double>::infinity();
    c.limit.reset();
    c.lower = 0.5;
    c.stale = true;
    c.acknowledged = true;
    // Parsing also proves the message well-formed: a broken one would give an empty object, and
    // these lookups would fail.
    const QJsonObject m = QJsonDocument::fromJson(MqttAlarmMessage(c)).object();
    EXPECT_EQ(m.value("value").toString(), "Inf");
    EXPECT_TRUE(m.value("limit").isNull());
    EXPECT_EQ(m.value("lower").toDouble(), 0.5);
    EXPECT_TRUE(m.value("stale").toBool());
    EXPECT_TRUE(m.value("acknowledged").toBool());
}

} // namespace
