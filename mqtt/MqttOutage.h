#pragma once

#include <cstdint>
#include <string>

namespace probe {

// Why the broker could not be used.
enum class MqttTrouble {
    Unreachable, // no connection: refused, timed out, no such host, or lost
    Refused,     // the broker answered but would not take us (user name or password)
    TlsCheck,    // the broker's certificate or host name did not verify
    Flapping,    // the broker accepts connections and drops them before carrying anything
};

// Tells the operator of broker trouble once per outage: when it starts, again only if its kind
// changes (a broker that comes back but now refuses the password), and once more when the
// connection is back, with the count of connections the broker dropped meanwhile right after
// accepting them. A quiet start tells nothing. Texts are UTF-8.
class MqttOutage {
  public:
    explicit MqttOutage(std::string brokerText) : m_broker(std::move(brokerText)) {}

    // Each returns the notice to give, or an empty text when there is nothing new to tell.
    // droppedSoFar is the publisher's count of dropped readings, for the notice of the return.
    std::string attemptFailed(MqttTrouble trouble, const std::string& detail,
                              std::uint64_t droppedSoFar);
    // `detail` says why when the connection was given up rather than closed; may be empty.
    std::string connectionLost(std::uint64_t droppedSoFar, const std::string& detail = {});
    std::string connected(std::uint64_t droppedSoFar, unsigned droppedConnections = 0);

  private:
    // Starts an outage if none is on; says whether this kind of trouble is new in it.
    bool firstOfItsKind(MqttTrouble trouble, std::uint64_t droppedSoFar);

    std::string m_broker;
    bool m_inOutage = false;
    unsigned m_told = 0; // the kinds of trouble told in this outage, one bit each
    std::uint64_t m_droppedBefore = 0;
};

} // namespace probe
