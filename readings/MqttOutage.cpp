/*
 * Turns the failures of a broker connection into texts for the operator, telling each kind of
 * trouble at most once per outage, and adds one text when the connection returns. An empty string
 * means there is nothing to tell. The first failure opens an outage and connected() closes it, so
 * the next outage tells its troubles anew.
 */
#include "MqttOutage.h"

namespace probe {

bool MqttOutage::firstOfItsKind(MqttTrouble trouble, quint64 droppedSoFar) {
    if (!m_inOutage) {
        m_inOutage = true;
        m_told = 0;
        // The caller's count runs on across outages; this mark lets connected() report only this
        // outage's share: 5 at the start and 17 at the return make 12.
        m_droppedBefore = droppedSoFar;
    }
    // One bit per kind: a trouble whose value is 1 gives mask 2.
    const unsigned bit = 1u << static_cast<unsigned>(trouble);
    if (m_told & bit)
        return false;
    m_told |= bit;
    return true;
}

QString MqttOutage::attemptFailed(MqttTrouble trouble, const QString& detail,
                                  quint64 droppedSoFar) {
    if (!firstOfItsKind(trouble, droppedSoFar))
        return {};
    const QString kept = QStringLiteral(" Polling goes on; the readings are kept for the broker.");
    switch (trouble) {
    case MqttTrouble::Unreachable:
        return QStringLiteral("MQTT: cannot reach the broker at %1 (%2).").arg(m_broker, detail) +
               kept;
    case MqttTrouble::Refused:
        return QStringLiteral("MQTT: the broker at %1 refused the connection (%2): check the user "
                              "name in the URL and PROBE_CONSOLE_MQTT_PASSWORD.")
                   .arg(m_broker, detail) +
               kept;
    case MqttTrouble::TlsCheck:
        return QStringLiteral("MQTT: the broker at %1 failed the TLS check (%2).")
                   .arg(m_broker, detail) +
               kept;
    }
    return {};
}

QString MqttOutage::connectionLost(quint64 droppedSoFar) {
    // Marks Unreachable as told, so failed reconnections of that kind stay silent, while a refusal
    // or TLS failure still speaks.
    if (!firstOfItsKind(MqttTrouble::Unreachable, droppedSoFar))
        return {};
    return QStringLiteral("MQTT: lost the connection to the broker at %1. Polling goes on; the "
                          "readings are kept for the broker.")
        .arg(m_broker);
}

QString MqttOutage::connected(quint64 droppedSoFar) {
    if (!m_inOutage)
        return {};
    m_inOutage = false;
    QString text = QStringLiteral("MQTT: connected to the broker at %1 again; publishing goes on.")
                       .arg(m_broker);
    if (const quint64 dropped = droppedSoFar - m_droppedBefore; dropped > 0)
        text += QStringLiteral(" %1 readings were dropped, the oldest first, while it was away.")
                    .arg(dropped);
    return text;
}

} // namespace probe
