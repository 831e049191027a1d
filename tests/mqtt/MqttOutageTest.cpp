// What the operator is told of broker trouble: once per outage, again only when its kind changes,
// and once when the broker is back.
#include "mqtt/MqttOutage.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Handed to each MqttOutage below, and expected to appear unchanged in the notices that name the
// broker.
const std::string kBroker = "mqtts://alice@broker:8883";

// Looks for a part only, so the wording around it can change without breaking the tests.
bool Says(const std::string& notice, const char* part) {
    return notice.find(part) != std::string::npos;
}

// An empty string means there is nothing to tell. A first connection with no trouble before it is
// such a case.
TEST(MqttOutage, AQuietStartTellsNothing) {
    MqttOutage outage(kBroker);
    EXPECT_EQ(outage.connected(0), std::string());
}

// The outage begins with a failed attempt, without any connection before it. The end is still told
// with "again", and the second connected() is silent because the first one closed the outage.
TEST(MqttOutage, ABrokerDownAtStartIsToldOnceAndItsReturnOnce) {
    MqttOutage outage(kBroker);
    const std::string first =
        outage.attemptFailed(MqttTrouble::Unreachable, "Connection refused", 0);
    EXPECT_TRUE(Says(first, "cannot reach the broker at mqtts://alice@broker:8883 "
                            "(Connection refused)"))
        << first;
    EXPECT_TRUE(Says(first, "Polling goes on"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(outage.attemptFailed(MqttTrouble::Unreachable, "Connection refused", 0),
                  std::string());
    const std::string back = outage.connected(0);
    EXPECT_TRUE(Says(back, "connected to the broker at mqtts://alice@broker:8883 again")) << back;
    // The dropped count was 0 at both ends of the outage, so the notice must not mention drops at
    // all.
    EXPECT_FALSE(Says(back, "dropped"));
    EXPECT_EQ(outage.connected(0), std::string());
}

// An unreachable broker is what normally follows a lost connection, so it does not count as a new
// kind of trouble. The first connected() here tells nothing, as no outage is open yet.
TEST(MqttOutage, ALostConnectionAndTheRefusedAttemptsAfterItAreOneOutage) {
    MqttOutage outage(kBroker);
    EXPECT_EQ(outage.connected(0), std::string());
    EXPECT_TRUE(Says(outage.connectionLost(0), "lost the connection to the broker at"));
    EXPECT_EQ(outage.attemptFailed(MqttTrouble::Unreachable, "Connection refused", 0),
              std::string());
    EXPECT_FALSE(outage.connected(0).empty());
    // The next outage is told again.
    EXPECT_FALSE(outage.connectionLost(0).empty());
}

// One outage runs through four states: lost, refused, unreachable, failed TLS check. Going back to
// unreachable after the refusal adds no notice, while the TLS failure does. A repeat of the
// refusal or of the TLS failure is silent.
TEST(MqttOutage, ANewKindOfTroubleInTheSameOutageIsToldOnce) {
    MqttOutage outage(kBroker);
    EXPECT_FALSE(outage.connectionLost(0).empty());
    const std::string refused =
        outage.attemptFailed(MqttTrouble::Refused, "Connection Refused: not authorised", 0);
    EXPECT_TRUE(Says(refused, "refused the connection (Connection Refused: not authorised)"))
        << refused;
    // The notice of a refusal points the operator to the environment variable that holds the
    // password.
    EXPECT_TRUE(Says(refused, "PROBE_CONSOLE_MQTT_PASSWORD"));
    EXPECT_EQ(outage.attemptFailed(MqttTrouble::Refused, "Connection Refused: not authorised", 0),
              std::string());
    EXPECT_EQ(outage.attemptFailed(MqttTrouble::Unreachable, "Connection refused", 0),
              std::string());
    const std::string tls =
        outage.attemptFailed(MqttTrouble::TlsCheck, "certificate verify failed", 0);
    EXPECT_TRUE(Says(tls, "failed the TLS check (certificate verify failed)")) << tls;
    EXPECT_EQ(outage.attemptFailed(MqttTrouble::TlsCheck, "certificate verify failed", 0),
              std::string());
}

// The argument is a running total of dropped readings, not the number for this outage. The total
// is 5 when the connection is lost and 17 at the return, so 17 - 5 = 12 are reported. The 5 from
// before the outage bring no notice of their own.
TEST(MqttOutage, TheReturnTellsHowManyReadingsWereDroppedMeanwhile) {
    MqttOutage outage(kBroker);
    EXPECT_EQ(outage.connected(5), std::string());
    EXPECT_FALSE(outage.connectionLost(5).empty());
    const std::string back = outage.connected(17);
    EXPECT_TRUE(Says(back, "12 readings were dropped")) << back;
}

} // namespace
