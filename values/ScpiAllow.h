#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

struct sockaddr;

namespace probe {

// The networks whose clients the instrument server takes; none named: every client. A client
// from elsewhere is closed as it connects, with one error line, and never takes a client's place.
class ScpiAllowList {
  public:
    // "192.168.1.0/24,10.1.2.3,fd00::/8": IPv4 or IPv6 addresses (an IPv6 one may stand in
    // brackets), each with the number of leading bits that count after "/" (all of them without);
    // separated by commas, blanks around them taken off. An empty text allows everyone. The reason
    // as text when a part cannot be used; host names are not taken.
    static std::variant<ScpiAllowList, QString> Parse(const QString& text);

    bool everyone() const { return m_networks.empty(); }
    // Whether a client at `peer` (an AF_INET or AF_INET6 address, IPv4 mapped into IPv6 taken as
    // IPv4) may stay.
    bool allows(const sockaddr* peer) const;
    // "192.168.1.0/24,10.1.2.3", as parsed (the host bits under the prefix kept as written).
    QString text() const { return m_parts.join(QLatin1Char(',')); }

    bool operator==(const ScpiAllowList& other) const { return text() == other.text(); }

  private:
    struct Network {
        QByteArray address; // 4 or 16 bytes, network order
        int prefix = 0;     // leading bits that count
    };
    bool matches(const QByteArray& address) const;

    std::vector<Network> m_networks;
    QStringList m_parts;
};

// The address of a peer as people write it: "10.1.2.3", "::1"; IPv4 mapped into IPv6 as IPv4.
QString PeerText(const sockaddr* peer);

} // namespace probe
