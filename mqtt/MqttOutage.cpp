/*
 * Decides which changes in the broker's state are worth a notice and words them. The first failure
 * or loss opens an outage, firstOfItsKind lets each kind of trouble through once, and connected
 * closes the outage with a summary. An empty string means there is nothing to tell.
 */
#include "mqtt/MqttOutage.h"

namespace probe {

namespace {

const char kKept[] = " Polling goes on; the readings are kept for the broker.";

} // namespace

bool MqttOutage::firstOfItsKind(MqttTrouble trouble, std::uint64_t droppedSoFar) {
    if (!m_inOutage) {
        m_inOutage = true;
        m_told = 0;
        // The baseline for the count at the end: with 40 dropped here and 55 on the return,
        // connected reports 15.
        m_droppedBefore = droppedSoFar;
    }
    // One bit per kind: TlsCheck is 2, so its bit is 4.
    const unsigned bit = 1u << static_cast<unsigned>(trouble);
    if (m_told & bit)
        return false;
    m_told |= bit;
    return true;
}

std::string MqttOutage::attemptFailed(MqttTrouble trouble, const std::string& detail,
                                      std::uint64_t droppedSoFar) {
    if (!firstOfItsKind(trouble, droppedSoFar))
        return {};
    switch (trouble) {
    case MqttTrouble::Unreachable:
        return "MQTT: cannot reach the broker at " + m_broker + " (" + detail + ")." + kKept;
    case MqttTrouble::Refused:
        return "MQTT: the broker at " + m_broker + " refused the connection (" + detail +
               "): check the user name in the URL and PROBE_CONSOLE_MQTT_PASSWORD." + kKept;
    case MqttTrouble::TlsCheck:
        return "MQTT: the broker at " + m_broker + " failed the TLS check (" + detail + ")." +
               kKept;
    case MqttTrouble::Flapping:
        return "MQTT: the broker at " + m_broker +
               " drops the connection right after accepting it; the publisher keeps trying." +
               kKept;
    }
    return {};
}

std::string MqttOutage::connectionLost(std::uint64_t droppedSoFar, const std::string& detail) {
    // A loss shares the Unreachable bit, so later attempts that cannot reach the broker stay
    // quiet, while a refusal or a failed TLS check is still told.
    if (!firstOfItsKind(MqttTrouble::Unreachable, droppedSoFar))
        return {};
    return "MQTT: lost the connection to the broker at " + m_broker +
           (detail.empty() ? std::string() : " (" + detail + ")") + "." + kKept;
}

std::string MqttOutage::connected(std::uint64_t droppedSoFar, unsigned droppedConnections) {
    // No outage was on, as when the first attempt succeeds.
    if (!m_inOutage)
        return {};
    // m_told keeps its bits until the next outage clears them.
    m_inOutage = false;
    std::string text =
        "MQTT: connected to the broker at " + m_broker + " again; publishing goes on.";
    if (droppedConnections > 0)
        text += " The broker had dropped " + std::to_string(droppedConnections) +
                (droppedConnections == 1 ? " connection" : " connections") +
                " right after accepting it.";
    if (const std::uint64_t dropped = droppedSoFar - m_droppedBefore; dropped > 0)
        text += " " + std::to_string(dropped) +
                " readings were dropped, the oldest first, while it was away.";
    return text;
}

} // namespace probe
